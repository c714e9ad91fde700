// The logs of the last games `play` started: the game's standard output, kept in the player's
// state folder, $XDG_STATE_HOME/veltrask3d, as game-DATE-TIME-PID.log, the newest few only.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "format/file_io.h"

namespace veltrask::tool {

// How many games' logs are kept.
inline constexpr std::size_t kept_game_logs = 10;

// One game's log while the game writes it: a file with no name yet, so that a log appears only
// once its game is over and a `play` killed halfway leaves nothing.
struct game_log {
  new_file file;
  std::string folder;
  std::string name;  // the name it gets: game-DATE-TIME-PID.log
};

// Makes the state folder (the player's own) and a new log in it, named after `started`.
void open_game_log(game_log& log, std::time_t started);

// Keeps the `keep` newest files named PREFIX...SUFFIX in `folder`, `just_written` (a name there)
// always among them, and removes the others; newest by the time each was written, then by name.
// Other files are left alone. Best effort: an old file that cannot be removed stays.
void keep_newest_files(const std::string& folder, std::string_view prefix, std::string_view suffix,
                       std::size_t keep, const std::string& just_written);

// Flushes the log to disk and gives it its name; then only the newest `kept_game_logs` logs stay.
// Returns the log's path.
std::string keep_game_log(game_log& log);

}  // namespace veltrask::tool
