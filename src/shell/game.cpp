#include "shell/game.h"

#include <cstdlib>
#include <ctime>

#include "core/command_line.h"
#include "core/events.h"
#include "core/highscore.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "shell/shell.h"

namespace veltrask {

namespace {

platform_calls platform;  // as `start_game` was given them

void call(void (*platform_call)()) {
  if (platform_call != nullptr) platform_call();
}

}  // namespace

void start_game(int argc, char** argv, const platform_calls& calls) {
  platform = calls;
  parse_command_line(argc, argv);
  if (random_level == 0) refuse_level_as_table(level_file_name);
  if (platform.open_window != nullptr) platform.open_window(argv);
  loadlevel();
  std::srand(static_cast<unsigned int>(std::time(nullptr)));
  reset_game_state();  // the camera back at the origin, paused, no crash, win or entry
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
