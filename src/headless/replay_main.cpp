// The game without a window, flying the replay its launcher hands it (shell/replay_input.h) with
// the same deciding code and shell as the window's game, tick after tick with no wait between
// them. Its command line, trace lines, events and exit are the game's; it ends with status 39,
// as Q ends the game, once the replay is flown. Without a replay there is nothing to fly: status
// 1 with a message.
#include <cstdio>
#include <cstdlib>

#include "core/error.h"
#include "shell/event_channel.h"
#include "shell/game.h"
#include "shell/replay_input.h"

int main(int argc, char** argv) {
  using namespace veltrask;
  open_event_channel();
  open_replay_input();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (!replaying()) {
    error(std::string("veltrask3d-replay flies a replay named in ") + replay_input_variable +
          "; there is none.");
  }
  start_game(argc, argv, platform_calls{});
  while (!replay_done()) act(replay_step());
  std::fflush(stdout);
  return 39;
}
