// What the page asks of the game's own file code without playing: a level's length and a
// level's ten-best table, read from the browser's file system with the readers the game uses,
// and a practice copy of a level cut at a distance.
// The page calls these in a run of the program that never starts the game.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "format/event_format.h"
#include "format/file_io.h"
#include "format/level_cut.h"
#include "format/level_format.h"
#include "format/replay_format.h"
#include "format/table_format.h"

namespace veltrask {
namespace {

std::string answer;  // the text the last query returned, kept until the next one

// A name as JSON text: quotes, backslashes and control characters escaped, other bytes as
// Latin-1 characters, so that any bytes make valid JSON.
std::string json_text(const char* bytes, std::size_t size) {
  std::string out = "\"";
  for (std::size_t i = 0; i < size && bytes[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    char escaped[8];
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f) {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A level file read as the game reads it, a piece at a time and with no size limit of its own,
// each record handed to `take` as it is read; nothing when it is no regular file that opens.
std::optional<level_record> read_level(const char* level_path, const record_sink& take) {
  const unique_fd file = open_regular_file(level_path);
  if (!file) return std::nullopt;
  return parse_level_file(file.get(), take);
}

}  // namespace
}  // namespace veltrask

extern "C" {

// The far end of a level file's course (the distance that wins), or -1 when the file cannot be
// read as a level.
EMSCRIPTEN_KEEPALIVE double veltrask_level_length(const char* level_path) {
  using namespace veltrask;
  const std::optional<level_record> level = read_level(level_path, [](box_record&) {});
  if (!level || !level->signature || !level->course_complete) return -1;
  return level->course.max_z;
}

// The texture files a level file names, as JSON ["a.rgb", ...] in the order the game loads them
// (each once), or "null" when the file cannot be read as a level. The page fetches them before the
// game starts, since the game reads them from its working folder.
EMSCRIPTEN_KEEPALIVE const char* veltrask_level_textures(const char* level_path) {
  using namespace veltrask;
  std::vector<std::string> names;
  const std::optional<level_record> level =
      read_level(level_path, [&names](box_record& record) { add_texture_name(names, record); });
  answer = "null";
  if (!level || !level->signature) return answer.c_str();
  answer = "[";
  for (const std::string& name : names) {
    if (answer.size() > 1) answer += ",";
    answer += json_text(name.data(), name.size());
  }
  answer += "]";
  return answer.c_str();
}

// The ten-best table of a level as JSON, [["name", score], ...] best first, or "null" when the
// level has no table yet.
EMSCRIPTEN_KEEPALIVE const char* veltrask_table_json(const char* level_path) {
  using namespace veltrask;
  const std::optional<std::string> bytes =
      read_regular_file(highscore_file_name(level_path), highscore_file_size, false);
  if (!bytes) {
    answer = "null";
    return answer.c_str();
  }
  const highscore_table table =
      parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  answer = "[";
  for (const highscore_entry& entry : table) {
    if (answer.size() > 1) answer += ",";
    // Scores are whole numbers; a damaged table may hold anything, which JSON cannot.
    char score_text[64] = "null";
    if (std::isfinite(entry.score)) {
      std::snprintf(score_text, sizeof score_text, "%.0f", static_cast<double>(entry.score));
    }
    answer += "[" + json_text(entry.name.data(), entry.name.size()) + "," + score_text + "]";
  }
  answer += "]";
  return answer.c_str();
}

// A practice copy of the level at `level_path`: cut at distance `from`, the flight starting in
// the widest gap there, written whole to `copy_path`. Its starting speed for a game started at
// `speed`, or -1 when the level cannot be read whole, `from` lies outside the course, or the copy
// cannot be written.
EMSCRIPTEN_KEEPALIVE double veltrask_practice_copy(const char* level_path, double from,
                                                   double speed, const char* copy_path) {
  using namespace veltrask;
  record_list records;
  std::optional<level_record> level = read_level(
      level_path, [&records](box_record& record) { records.push_back(std::move(record)); });
  const auto cut = static_cast<float>(from);
  if (!level || !level->fault.empty() || !level->course_complete || !(cut > 0) ||
      !(cut < level->course.max_z)) {
    return -1;
  }
  level->records = std::move(records);
  const std::string bytes = level_bytes(cut_level(*level, cut, widest_gap(*level, cut)));
  if (replace_whole(copy_path, bytes, replace_policy{})) return -1;
  return speed_past(cut, static_cast<float>(speed));
}

// How a replay file starts the game, as JSON {"level": "gates.lvl" ("" for the tunnel), "speed":
// "2", "name": "ann"}, or {"refused": "why"} for a file that is no replay the game flies.
EMSCRIPTEN_KEEPALIVE const char* veltrask_replay_start(const char* replay_path) {
  using namespace veltrask;
  const std::optional<std::string> bytes =
      read_regular_file(replay_path, replay_file_limit + 1, false);
  const replay_read read = bytes ? decode_replay(*bytes) : replay_read{{}, "cannot be read"};
  if (!read.record) {
    answer = "{\"refused\":" + json_text(read.refusal.data(), read.refusal.size()) + "}";
    return answer.c_str();
  }
  const replay_record& r = *read.record;
  answer = "{\"level\":" + json_text(r.level.data(), r.level.size()) +
           ",\"speed\":" + json_text(r.speed.data(), r.speed.size()) +
           ",\"name\":" + json_text(r.name.data(), r.name.size()) + "}";
  return answer.c_str();
}

// The replay of a game from the event lines it told the page (in the file `events_path`),
// written to `replay_path`, started at `when` (seconds since 1970). Its outcome as JSON {"end":
// "crashed"|"won"|"quit", "score": 756, "place": 3 (0: not in the table)}, or "null" when the
// lines hold no start.
EMSCRIPTEN_KEEPALIVE const char* veltrask_replay_of_events(const char* events_path,
                                                           const char* replay_path, double when) {
  using namespace veltrask;
  answer = "null";
  const std::optional<std::string> lines =
      read_regular_file(events_path, replay_file_limit * 64, false);
  if (!lines) return answer.c_str();
  replay_recorder recorder;
  std::size_t start = 0;
  for (std::size_t end = lines->find('\n'); end != std::string::npos;
       end = lines->find('\n', start)) {
    if (const std::optional<game_event> event =
            decode_event(std::string_view(*lines).substr(start, end - start))) {
      recorder.take(*event);
    }
    start = end + 1;
  }
  if (!recorder.started()) return answer.c_str();
  replay_record replay = recorder.record();
  replay.when = static_cast<std::int64_t>(when);
  if (create_whole(replay_path, encode_replay(replay), 0644)) return answer.c_str();
  const char* end = replay.end == replay_end::crash ? "crashed"
                    : replay.end == replay_end::win ? "won"
                                                    : "quit";
  char score_text[64] = "0";
  if (std::isfinite(replay.score)) {
    std::snprintf(score_text, sizeof score_text, "%.0f",
                  std::trunc(static_cast<double>(replay.score)));
  }
  answer = std::string("{\"end\":\"") + end + "\",\"score\":" + score_text +
           ",\"place\":" + std::to_string(replay.place) + "}";
  return answer.c_str();
}

}  // extern "C"
