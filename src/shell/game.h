// The game's start, its acting on each tick's report and its quit, the same in every build. A
// platform's main adds only what the platform must do (its window, its loop), through the calls
// it hands to `start_game`.
#pragma once

#include "core/engine.h"

namespace veltrask {

// What a platform does at the game's fixed points. A call left null is not made.
struct platform_calls {
  // Opens the window and sets up its picture; `argv` is the program's command line, for the
  // window system's start. The level is loaded after it: its textures go to the window.
  void (*open_window)(char** argv) = nullptr;
  // Before an end's score goes into the table, and once it is written or given up.
  void (*before_table_write)() = nullptr;
  void (*after_table_write)() = nullptr;
  // After each report the game acted on.
  void (*after_act)() = nullptr;
};

// Start-up: the command line is read, a level that would be its own table is refused (before
// any window opens), the window opens, the level loads, the tunnel's randomness is seeded and
// the game waits at its paused start.
void start_game(int argc, char** argv, const platform_calls& calls);

// What the game does with a tick's report: Q quits; anything else is acted on by the shell.
void act(const tick_report& report);

// One more try at a score that waits for the table, from the platform's timer or loop.
void retry_table_write();

// Q: a score still waiting for the table is given up (and the player told), and the process
// ends with status 39.
[[noreturn]] void quit_game();

}  // namespace veltrask
