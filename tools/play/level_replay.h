// Flights seen again: `replays` lists the replays `play` kept, `replay` flies one in the game's
// window (or, with --verify, in the game without a window) and `watch` flies check's safest
// winning plan of a level in the window.
#pragma once

#include <string>

namespace veltrask::tool {

struct replay_options {
  std::string file;         // replay: the replay file; watch: the level
  std::string speed = "2";  // watch: the speed as the game reads it
  bool trace = false;       // the game's trace lines to the terminal, as the game prints them
  bool verify = false;      // no window: the game's deciding code alone, as fast as it goes
};

// The kept replays, newest first, one a line: level, outcome, score, when, path.
int list_replays();

// Flies the replay `options.file`; the status is the game's (39 after Q), and with --verify 0
// when the flight ends as it was recorded, 1 when not.
int fly_replay(const replay_options& options);

// Flies check's plan for the level `options.file` at `options.speed`.
int watch_level(const replay_options& options);

}  // namespace veltrask::tool
