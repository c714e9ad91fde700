// Playing the installed game: `play` starts a shipped level (or any level file) from the player's
// own level folder, `levels` lists the shipped levels. The installed data is found relative to
// the tool's own executable, so an install works under any prefix.
#pragma once

#include <optional>
#include <string>

namespace veltrask::tool {

// What `play` starts: LEVEL (a shipped level's name, a level file's path, or empty for the
// tunnel), the speed as the game reads it, and the player's name (empty: the login name).
struct play_options {
  std::string level;
  std::string speed = "2";
  std::string name;
  bool trace = false;  // the game's trace lines to the terminal, as the game prints them
  bool mute = false;   // the game plays without sound
  // Practice: the flight starts at this distance of the level, in a cut copy of it with a
  // ten-best table of its own (LEVEL-from-D).
  std::optional<float> from;
};

// Prepares the player's folder, says in one line how to fly, and runs the game there; its exit
// status is the tool's. The game's trace lines go to a log in the player's state folder, and once
// the game is over one line tells how it ended, the distance, the score and the place in the
// level's ten-best table. With `trace` the game takes this process's place and prints its trace
// lines as ever. With `mute` the game is told to play without sound.
int play(const play_options& args);

// Title, length, the speeds at which a flight can win, and the best score of `name` (empty: the
// login name) of every shipped level.
int list_levels(const std::string& name);

}  // namespace veltrask::tool
