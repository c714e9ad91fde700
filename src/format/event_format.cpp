#include "format/event_format.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace veltrask {

namespace {

struct named_kind {
  event_kind kind;
  std::string_view name;
};
constexpr named_kind kind_names[] = {
    {event_kind::space_down, "space-down"},
    {event_kind::space_up, "space-up"},
    {event_kind::pause, "pause"},
    {event_kind::resume, "resume"},
    {event_kind::tick, "tick"},
    {event_kind::faster, "faster"},
    {event_kind::crash, "crash"},
    {event_kind::win, "win"},
    {event_kind::table, "table"},
    {event_kind::quit, "quit"},
    {event_kind::error, "error"},
};

struct named_hit {
  hit_kind hit;
  std::string_view name;
};
constexpr named_hit hit_names[] = {
    {hit_kind::none, "none"},   {hit_kind::box, "box"},       {hit_kind::above, "above"},
    {hit_kind::below, "below"}, {hit_kind::tunnel, "tunnel"}, {hit_kind::bar, "bar"},
};

struct named_answer {
  table_answer answer;
  std::string_view name;
};
constexpr named_answer answer_names[] = {
    {table_answer::entered, "entered"},
    {table_answer::not_entered, "not-entered"},
    {table_answer::waiting, "waiting"},
    {table_answer::given_up, "given-up"},
};

// Nine significant digits bring every float back whole.
void add_float(std::string& line, std::string_view key, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  line.append(" ").append(key).append("=").append(text);
}

void add_long(std::string& line, std::string_view key, long value) {
  line.append(" ").append(key).append("=").append(std::to_string(value));
}

void add_word(std::string& line, std::string_view key, std::string_view word) {
  line.append(" ").append(key).append("=").append(word);
}

bool read_float(std::string_view text, float& value) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const float read = std::strtof(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size()) return false;
  value = read;  // out of range reads as inf or 0, as it was written
  return true;
}

bool read_long(std::string_view text, long& value) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const long read = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || end != copy.c_str() + copy.size() || errno == ERANGE) return false;
  value = read;
  return true;
}

// Takes one `key=value` field into `event`; unknown keys and unreadable values leave it as it is.
void read_field(game_event& event, std::string_view key, std::string_view value) {
  long number = 0;
  if (key == "n") {
    read_long(value, event.tick);
  } else if (key == "held") {
    if (read_long(value, number)) event.held = number != 0;
  } else if (key == "distance") {
    read_float(value, event.distance);
  } else if (key == "height") {
    read_float(value, event.height);
  } else if (key == "speed") {
    read_float(value, event.speed);
  } else if (key == "score") {
    read_float(value, event.score);
  } else if (key == "hit") {
    for (const named_hit& h : hit_names) {
      if (h.name == value) event.hit = h.hit;
    }
  } else if (key == "box") {
    read_long(value, event.box);
  } else if (key == "answer") {
    for (const named_answer& a : answer_names) {
      if (a.name == value) event.answer = a.answer;
    }
  } else if (key == "rank") {
    if (read_long(value, number) && number > 0 && number <= 1000)
      event.rank = static_cast<int>(number);
  }
}

}  // namespace

std::string encode_event(const game_event& event) {
  std::string line;
  for (const named_kind& k : kind_names) {
    if (k.kind == event.kind) line = k.name;
  }
  switch (event.kind) {
    case event_kind::tick:
      add_long(line, "n", event.tick);
      add_long(line, "held", event.held ? 1 : 0);
      add_float(line, "distance", event.distance);
      add_float(line, "height", event.height);
      add_float(line, "speed", event.speed);
      add_float(line, "score", event.score);
      break;
    case event_kind::faster:
      add_float(line, "speed", event.speed);
      break;
    case event_kind::crash:
      for (const named_hit& h : hit_names) {
        if (h.hit == event.hit) add_word(line, "hit", h.name);
      }
      if (event.hit == hit_kind::box) add_long(line, "box", event.box);
      break;
    case event_kind::table:
      for (const named_answer& a : answer_names) {
        if (a.answer == event.answer) add_word(line, "answer", a.name);
      }
      if (event.answer == table_answer::entered) add_long(line, "rank", event.rank);
      add_float(line, "score", event.score);
      break;
    case event_kind::error: {
      std::string message = event.message;
      for (char& ch : message) {
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f) ch = '?';
      }
      add_word(line, "message", message);
      break;
    }
    default:
      break;
  }
  line += '\n';
  return line;
}

std::optional<game_event> decode_event(std::string_view line) {
  const std::size_t name_end = line.find(' ');
  const std::string_view name = line.substr(0, name_end);
  game_event event;
  bool known = false;
  for (const named_kind& k : kind_names) {
    if (k.name == name) {
      event.kind = k.kind;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  if (name_end == std::string_view::npos) return event;
  std::string_view rest = line.substr(name_end + 1);
  // An error's message is its line's last field and may hold spaces.
  if (event.kind == event_kind::error) {
    constexpr std::string_view key = "message=";
    if (rest.substr(0, key.size()) == key) event.message = rest.substr(key.size());
    return event;
  }
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    const std::string_view field = rest.substr(0, end);
    const std::size_t equals = field.find('=');
    if (equals != std::string_view::npos) {
      read_field(event, field.substr(0, equals), field.substr(equals + 1));
    }
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return event;
}

}  // namespace veltrask
