/*
 * Writes replays into a folder, decides which stay and reads them back. After a game, its replay
 * is stored under its log's name and may also become the level's best, judged against the ten-best
 * table as it stands on disk. Listing and the choice of the best pass over files that cannot be
 * read or decoded, while a replay asked for by path ends through `error` with the reason.
 */
#include "play/replay_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/error.h"
#include "format/file_io.h"
#include "format/table_format.h"
#include "play/game_log.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// These build the names written below and also pick out the replays when the folder is listed, so
// a change here hides files already kept.
constexpr std::string_view game_prefix = "game-";
constexpr std::string_view best_prefix = "best-";
constexpr std::string_view replay_suffix = ".replay";
constexpr std::size_t kept_game_replays = 10;  // as the logs

// At least one character must stand between prefix and suffix, so "game-.replay" is not taken. The
// length test comes first because the subtraction below would wrap round on a shorter name.
bool named(const std::string& name, std::string_view prefix) {
  return name.size() > prefix.size() + replay_suffix.size() &&
         name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - replay_suffix.size(), replay_suffix.size(), replay_suffix) == 0;
}

// A file written whole, replacing one of the name: the player's own, readable by the player only.
void write_whole(const std::string& path, const std::string& bytes) {
  replace_policy policy;
  policy.mode = 0600;
  const replace_failure fault = replace_name(path, bytes, policy);
  if (fault.what_there != nullptr) {
    error(path + ": the replay is not kept: it is " + fault.what_there);
  }
  if (fault) error(path + ": cannot keep the replay: " + system_reason(fault.error_number));
}

std::optional<replay_record> readable_replay(const std::string& path) {
  const std::optional<std::string> bytes = read_regular_file(path, replay_file_limit + 1, false);
  if (!bytes) return std::nullopt;
  replay_read read = decode_replay(*bytes);
  // A refused replay has an empty record, so a missing file and a damaged one look the same to the
  // callers.
  return std::move(read.record);
}

// Whether the table holds the replay's entry: its player, cut as the game cuts a name, with its
// score. No table, or one that cannot be read, holds none.
bool entry_stands(const fs::path& table, const replay_record& replay) {
  const std::optional<std::string> bytes =
      read_regular_file(table.string(), highscore_file_size, false);
  if (!bytes) return false;
  const highscore_table entries =
      parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  // The last place of the name field is left for the terminating zero; a longer name has to be cut
  // alike here or it would not be found.
  const std::string name = replay.name.substr(0, highscore_name_size - 1);
  // The result is a position, negative when there is none. Name and score alone decide, so an
  // equal entry from another flight counts as well.
  return find_highscore(entries, name.c_str(), replay.score) >= 0;
}

}  // namespace

std::string keep_game_replay(const std::string& folder, const std::string& log_name,
                             const replay_record& replay) {
  std::string name = log_name;
  // "game-1.log" becomes "game-1"; a name without that ending is kept whole.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
    name.resize(name.size() - 4);
  std::string path = (fs::path(folder) / (name + std::string(replay_suffix))).string();
  write_whole(path, encode_replay(replay));
  // Thinned out only after the write, so that a replay that cannot be written costs no older one.
  keep_newest_files(folder, game_prefix, replay_suffix, kept_game_replays,
                    name + std::string(replay_suffix));
  return path;
}

// Reads the table from disk, so the game's new entry must already be in it when this is called.
void keep_best_replay(const std::string& folder, const std::string& key, const fs::path& table,
                      const replay_record& replay) {
  const std::string path =
      (fs::path(folder) / (std::string(best_prefix) + key + std::string(replay_suffix))).string();
  std::optional<replay_record> kept = readable_replay(path);
  // A kept replay whose entry is gone must not set the mark any more: if one with 900 has left the
  // table, a new one with 700 that entered can take its place. A failed removal is ignored.
  if (kept && !entry_stands(table, *kept)) {
    std::error_code failure;
    fs::remove(path, failure);
    kept.reset();
  }
  const bool entered = replay.place > 0 && entry_stands(table, replay);
  // An equal score leaves the older replay: with 500 kept, another 500 changes nothing and 501
  // replaces it.
  if (entered && (!kept || replay.score > kept->score)) write_whole(path, encode_replay(replay));
}

replay_record read_replay_file(const std::string& path, std::string* bytes) {
  // "-" is standard input, as for every input of the tool; anything else a regular file.
  const std::string name = path == "-" ? "standard input" : path;
  // Stays empty for standard input, which is read through its own number and so is not closed
  // here.
  unique_fd file;
  if (path != "-") {
    file = open_regular_file(path);
    if (!file) error(name + ": cannot open: " + system_reason(errno));
  }
  const std::optional<std::string> read =
      read_open_file(path == "-" ? STDIN_FILENO : file.get(), replay_file_limit + 1, false);
  if (!read) error(name + ": cannot read: " + system_reason(errno));
  replay_read replay = decode_replay(*read);
  if (!replay.record) error(name + ": " + replay.refusal);
  // Filled only once the replay has decoded, with the bytes exactly as read.
  if (bytes != nullptr) *bytes = *read;
  return std::move(*replay.record);
}

std::vector<kept_replay> kept_replays(const std::string& folder) {
  std::vector<kept_replay> replays;
  std::error_code failure;
  // A folder that cannot be opened, such as one not made yet, gives an empty list instead of an
  // exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    const std::string file = entry.path().filename().string();
    if (!named(file, game_prefix) && !named(file, best_prefix)) continue;
    if (std::optional<replay_record> replay = readable_replay(entry.path().string())) {
      replays.push_back({entry.path().string(), std::move(*replay)});
    }
  }
  std::sort(replays.begin(), replays.end(), [](const kept_replay& a, const kept_replay& b) {
    // The directory comes in no set order, so replays of the same time are ordered by path, the
    // greater first, to give the same list each time.
    if (a.replay.when != b.replay.when) return a.replay.when > b.replay.when;
    return a.path > b.path;
  });
  return replays;
}

}  // namespace veltrask::tool
