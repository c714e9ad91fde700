// Playing the installed game: `play` starts a shipped level (or any level file) from the player's
// own level folder, `levels` lists the shipped levels. The installed data is found relative to
// the tool's own executable, so an install works under any prefix.
#pragma once

#include <string>

namespace veltrask::tool {

// What `play` starts: LEVEL (a shipped level's name, a level file's path, or empty for the
// tunnel), the speed as the game reads it, and the player's name (empty: the login name).
struct play_options {
  std::string level;
  std::string speed = "2";
  std::string name;
};

// Prepares the player's folder and replaces this process with the game, so the game's exit
// status is the tool's. Returns only through `error`, when the game cannot be started.
int play(const play_options& args);

// Title, length, the speeds at which a flight can win, and the best score of `name` (empty: the
// login name) of every shipped level.
int list_levels(const std::string& name);

}  // namespace veltrask::tool
