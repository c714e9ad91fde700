// The replays `play` keeps in the player's state folder, $XDG_STATE_HOME/veltrask3d: one beside
// each kept log (game-DATE-TIME-PID.replay, the newest few, as the logs), and the best of each
// level (best-LEVEL.replay) for as long as its entry stands in the level's ten-best table.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "format/replay_format.h"

namespace veltrask::tool {

// The replay of the game whose log is named `log_name` (game-....log), written whole beside it;
// then only the newest `kept_game_logs` game replays stay. Returns its path.
std::string keep_game_replay(const std::string& folder, const std::string& log_name,
                             const replay_record& replay);

// The best replay of the level `key` (its name, or "tunnel"), kept while its entry stands in the
// ten-best table `table`: `replay` becomes it when it entered the table above the kept one, and a
// kept one whose entry has left the table is removed.
void keep_best_replay(const std::string& folder, const std::string& key,
                      const std::filesystem::path& table, const replay_record& replay);

// A replay as a command reads it: a regular file (or standard input for "-") within the replay
// limit, refused with its reason otherwise (through `error`, as "FILE: why").
replay_record read_replay_file(const std::string& path, std::string* bytes = nullptr);

// One kept replay, for the list.
struct kept_replay {
  std::string path;
  replay_record replay;
};

// The replays in `folder`, newest first. A damaged one is left out.
std::vector<kept_replay> kept_replays(const std::string& folder);

}  // namespace veltrask::tool
