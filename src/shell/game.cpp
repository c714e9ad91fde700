#include "shell/game.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/command_line.h"
#include "core/events.h"
#include "core/highscore.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/random_seeds.h"
#include "format/bytes_hash.h"
#include "format/file_io.h"
#include "format/replay_format.h"
#include "shell/replay_input.h"
#include "shell/shell.h"

namespace veltrask {

namespace {

platform_calls platform;  // as `start_game` was given them

void call(void (*platform_call)()) {
  if (platform_call != nullptr) platform_call();
}

// Tells the listeners how the game started, and checks a replay's start against it.
void tell_start(const char* speed, const char* name) {
  if (!events_heard() && !replaying()) return;
  game_event start;
  start.kind = event_kind::start;
  if (random_level == 0) {
    start.level = level_file_name;
    // None when the file cannot be read again: the loader read it, so it changed under the game.
    start.level_hash = file_bytes_hash(level_file_name);
  }
  check_replay_start(speed, start.level_hash);
  start.given_speed = speed;
  start.name = name;
  start.build_seed = seeds_given().build;
  start.flight_seed = seeds_given().flight;
  publish_start(start);
}

}  // namespace

void start_game(int argc, char** argv, const platform_calls& calls) {
  platform = calls;
  parse_command_line(argc, argv);
  if (random_level == 0) refuse_level_as_table(level_file_name);
  if (platform.open_window != nullptr) platform.open_window(argv);
  loadlevel();
  seed_for_flight();
  reset_game_state();  // the camera back at the origin, paused, no crash, win or entry
  tell_start(argv[1], argv[2]);
}

void act(const tick_report& report) {
  if (report.quit) {
    publish_report(report);
    quit_game();
  }
  const bool ends = report.crashed || report.won;
  if (ends) call(platform.before_table_write);
  act_on_tick(report);
  if (ends && !table_write_waiting()) call(platform.after_table_write);
  call(platform.after_act);
}

void retry_table_write() {
  if (!table_write_waiting()) return;
  poll_table_write();
  if (!table_write_waiting()) call(platform.after_table_write);
}

void quit_game() {
  give_up_table_write();
  std::exit(39);
}

}  // namespace veltrask
