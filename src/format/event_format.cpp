/*
 * Turns game events into lines of text and back. `encode_event` writes the kind's name from
 * `kind_names` and then the fields that kind uses, through the `add_` helpers. `decode_event`
 * finds the kind first, splits the rest at spaces and hands each `key=value` to `read_field`,
 * which changes only the event it is given. Both directions look names up in the same tables, so a
 * new kind, hit or answer needs its row there to be written and read.
 */
#include "format/event_format.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace veltrask {

namespace {

struct named_kind {
  event_kind kind;
  std::string_view name;
};
constexpr named_kind kind_names[] = {
    {event_kind::start, "start"},       {event_kind::space_down, "space-down"},
    {event_kind::space_up, "space-up"}, {event_kind::pause, "pause"},
    {event_kind::resume, "resume"},     {event_kind::tick, "tick"},
    {event_kind::faster, "faster"},     {event_kind::crash, "crash"},
    {event_kind::win, "win"},           {event_kind::table, "table"},
    {event_kind::quit, "quit"},         {event_kind::error, "error"},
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

// Writes `word` unescaped, so a word holding a space would be split by the reader unless it is
// read as the rest of the line, as an error's message is.
void add_word(std::string& line, std::string_view key, std::string_view word) {
  line.append(" ").append(key).append("=").append(word);
}

// A start's text as one field: the space, control bytes, '%' and DEL as %XX.
void add_text(std::string& line, std::string_view key, std::string_view text) {
  line.append(" ").append(key).append("=");
  for (const char ch : text) {
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and get
    // escaped; they pass through unchanged.
    const auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte == '%' || byte == 0x7f) {
      // Room for '%', two hex digits and the closing NUL.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      line.append(escaped);
    } else {
      line += ch;
    }
  }
}

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// A text written by `add_text`; a '%' not followed by two hex digits stays as it is.
std::string read_text(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // For "a%20b" the digits 2 and 0 give byte 32, a space, and `i` skips both digits; in "100%"
    // nothing follows the '%', so it is copied as it stands.
    if (value[i] == '%' && i + 2 < value.size()) {
      const int high = hex_digit(value[i + 1]);
      const int low = hex_digit(value[i + 2]);
      if (high >= 0 && low >= 0) {
        text += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    text += value[i];
  }
  return text;
}

// Takes plain decimal digits only, with no sign or blanks. Ten characters are enough for
// 4294967295, the largest seed, and keep the 64-bit sum from overflowing before the range test. On
// failure `seed` is untouched.
bool read_seed(std::string_view text, std::uint32_t& seed) {
  if (text.empty() || text.size() > 10) return false;
  std::uint64_t value = 0;
  for (const char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(ch - '0');
  }
  if (value > UINT32_MAX) return false;
  seed = static_cast<std::uint32_t>(value);
  return true;
}

bool read_float(std::string_view text, float& value) {
  // The copy supplies the closing NUL that `strtof` needs; a view into a longer line has none at
  // its end.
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
  // The whole text must be used, so "12x" is refused, and so is a number too large for a long;
  // `value` then keeps what it had.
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
    // The same key holds the argument's text in a start and a number in other kinds, so
    // `event.kind` must be set before any field is read.
    if (event.kind == event_kind::start) {
      event.given_speed = read_text(value);
    } else {
      read_float(value, event.speed);
    }
  } else if (key == "made") {
    if (read_long(value, number)) event.made = number != 0;
  } else if (key == "level") {
    event.level = read_text(value);
  } else if (key == "hash") {
    // Cleared first, so "none", a wrong length or a bad digit all end as no hash, even after an
    // earlier good `hash` field.
    event.level_hash = std::nullopt;
    if (value.size() == 16) {
      std::uint64_t hash = 0;
      bool digits = true;
      for (const char ch : value) {
        const int digit = hex_digit(ch);
        digits = digits && digit >= 0;
        // A bad digit counts as 0 here only to let the loop go on; `digits` then discards the sum.
        hash = hash * 16 + static_cast<std::uint64_t>(digit < 0 ? 0 : digit);
      }
      if (digits) event.level_hash = hash;
    }
  } else if (key == "name") {
    event.name = read_text(value);
  } else if (key == "seed") {
    read_seed(value, event.build_seed);
  } else if (key == "flight-seed") {
    read_seed(value, event.flight_seed);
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
    // The range test comes before the narrowing to int; a rank outside 1 to 1000 leaves the
    // event's rank as it was.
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
    case event_kind::start: {
      add_text(line, "level", event.level);
      char hash[24] = "none";
      if (event.level_hash) {
        // Padded with zeros to 16 digits, because the reader takes no other length: a hash of 0xab
        // is written as 00000000000000ab.
        std::snprintf(hash, sizeof hash, "%016llx",
                      static_cast<unsigned long long>(*event.level_hash));
      }
      add_word(line, "hash", hash);
      add_text(line, "speed", event.given_speed);
      add_text(line, "name", event.name);
      // Seeds are unsigned 32-bit: a long of 32 bits (the page's) would write those past 2^31
      // as negative numbers, which no reader takes.
      add_word(line, "seed", std::to_string(event.build_seed));
      add_word(line, "flight-seed", std::to_string(event.flight_seed));
      break;
    }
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
      // The box number is written only for a box hit; for other hits the reader leaves `box` at
      // its default.
      if (event.hit == hit_kind::box) add_long(line, "box", event.box);
      break;
    case event_kind::table:
      for (const named_answer& a : answer_names) {
        if (a.answer == event.answer) add_word(line, "answer", a.name);
      }
      if (event.answer == table_answer::entered) add_long(line, "rank", event.rank);
      add_float(line, "score", event.score);
      // Written only when true; a line without the field decodes to false, the default.
      if (event.made) add_long(line, "made", 1);
      break;
    case event_kind::error: {
      std::string message = event.message;
      for (char& ch : message) {
        // A newline inside the message would end the event's line early. Spaces may stay, since
        // the reader takes everything after `message=` as one text.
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
  // Without a space `name_end` is npos and `substr` takes the whole line, as for "pause", which
  // then returns with default fields.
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
    // Splits at the first '=', so a value may hold more of them: `level=a=b` gives the key `level`
    // and the value `a=b`. A field without '=', such as the empty one between two spaces, is
    // skipped.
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
