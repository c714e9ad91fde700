// Playing the installed game: `play` starts a shipped level (or any level file) from the player's
// own level folder, `levels` lists the shipped levels. The installed data is found relative to
// the tool's own executable, so an install works under any prefix.
#pragma once

#include <string>
#include <vector>

namespace veltrask::tool {

extern const char* const play_help;
extern const char* const levels_help;

// `veltrask3d-level play [LEVEL] [--speed S] [--name NAME]`. Prepares the player's folder and
// replaces this process with the game, so the game's exit status is the tool's; returns only
// when the game could not be started (1) or the command line is wrong (2).
int play_command(const std::vector<std::string>& words);

// `veltrask3d-level levels [--name NAME]`: title, length, the speeds at which a flight can win,
// and the player's best score of every shipped level.
int levels_command(const std::vector<std::string>& words);

}  // namespace veltrask::tool
