// The board's judge: one flight flown again without a window, in a process of its own so that the
// game's process-wide state never passes from one flight to the next. The server starts it in
// the folder of the level the replay names, with the game's command line (speed, name, level
// file), hands the replay on standard input and reads one JSON line from standard output: how
// the flight ended as this process flew it, or why it was refused. The game's own trace lines
// go nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "format/file_io.h"
#include "format/replay_format.h"
#include "shell/game.h"
#include "shell/replay_input.h"

namespace veltrask {

namespace {

int answer_fd = -1;  // where the one answer line goes: the standard output the server reads

void answer(const nlohmann::json& line) {
  const std::string text = line.dump() + "\n";
  write_all(answer_fd, text);
}

}  // namespace

// A fatal condition of the flight (a damaged replay, a level that is not the replay's) is the
// answer: the server tells it as the reason for its refusal.
void error(const std::string& message) {
  answer({{"refused", message}});
  std::_Exit(1);
}

}  // namespace veltrask

int main(int argc, char** argv) {
  using namespace veltrask;
  // The answer keeps the real standard output; the game's traces go to /dev/null.
  answer_fd = dup(STDOUT_FILENO);
  const int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (answer_fd < 0 || nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0) return 2;
  close(nothing);
  const std::optional<std::string> bytes =
      read_open_file(STDIN_FILENO, replay_file_limit + 1, false);
  if (!bytes) error("cannot read the replay");
  use_replay(*bytes);
  if (argc < 3) error("veltrask3d-verify SPEED NAME [LEVEL] flies the replay on standard input");
  start_game(argc, argv, platform_calls{});
  // The flight's end as the tool's `replay --verify` tells it: the last end flown (a won game
  // may fly on), or the last tick's figures when it did not end.
  std::string end = "none";
  float distance = 0.0F;
  float score = 0.0F;
  float end_distance = 0.0F;
  float end_score = 0.0F;
  long ticks = 0;
  while (!replay_done()) {
    const tick_report report = replay_step();
    if (report.ran) {
      ticks = report.tick;
      distance = report.distance;
      score = report.score;
    }
    if (report.crashed || report.won) {
      end = report.crashed ? "crash" : "win";
      end_distance = report.distance;
      end_score = report.score;
    }
    act(report);
  }
  if (end != "none") {
    distance = end_distance;
    score = end_score;
  }
  answer({{"end", end}, {"distance", distance}, {"score", score}, {"ticks", ticks}});
  return 0;
}
