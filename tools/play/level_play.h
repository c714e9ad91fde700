// Playing the installed game: `play` starts a shipped level (or any level file) from the player's
// own level folder, `levels` lists the shipped levels. The installed data is found relative to
// the tool's own executable, so an install works under any prefix.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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

// Where the game flies a level: the player's folder with the level's copy made or brought up to
// date (the tunnel: the player's data folder), the file name the game is given there (empty for
// the tunnel), the name `play` tells it by, and the key its best replay is kept under; `source`
// is the level file it was copied from.
struct level_place {
  std::filesystem::path folder;
  std::filesystem::path source;
  std::string file;
  std::string name;
  std::string key;
};
level_place place_level(const std::string& level_argument);

// The ten-best table of a level in its place.
std::filesystem::path table_of(const level_place& place);

// Goes into `folder`, where the game is started.
void enter_folder(const std::filesystem::path& folder);

// Starts `program` with `argv` in this process's place.
[[noreturn]] void run_in_place(const std::filesystem::path& program, std::vector<std::string> argv);

// Title, length, the speeds at which a flight can win, and the best score of `name` (empty: the
// login name) of every shipped level.
int list_levels(const std::string& name);

// Asks the game the tool starts to say in one line of its trace, its log under `play`, when it
// plays without sound (a game started otherwise says nothing of it). A game and its replay both
// ask, so that their traces stay the same.
void ask_for_sound_note();

}  // namespace veltrask::tool
