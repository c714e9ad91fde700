// How a game that `play` started went, read from the game's trace lines and its exit status, and
// told in one line: how it ended, the distance, the score and the player's place in the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veltrask::tool {

// The game's exit status after the quit key.
inline constexpr int quit_status = 39;

// What the trace lines of one game tell, line by line.
struct game_trace {
  bool tunnel = false;  // the random tunnel, whose ticks are traced differently
  long ticks = 0;       // ticks flown
  bool crashed = false;
  bool won = false;
  std::string error;  // the message of the game's "[E] " line, if it had one
};

// Takes one trace line (without its newline) into `trace`.
void read_trace_line(game_trace& trace, std::string_view line);

// Where a flight of `ticks` ticks from the start at `speed` ends, and the score the game shows
// there: the game's own flight model, flown again. The distance never depends on the height.
struct flight_end {
  float distance = 0.0F;  // scene units
  int score = 0;          // distance times the speed reached, truncated
};
flight_end flight_after(float speed, long ticks);

// How the game's process ended, as waitpid tells it.
struct game_exit {
  int status = 0;  // its exit status, when it exited
  int signal = 0;  // the signal that ended it, or 0
};

// The one line `play` prints when a game is over, without its newline. `level` names the level
// ("gates", "the tunnel"); `place` is the game's place in the level's ten-best table (1 to 10),
// if its score is there; `log` is the game's log, named when something went wrong.
std::string game_summary(const std::string& level, const game_trace& trace, float speed,
                         const game_exit& exit, std::optional<int> place, const std::string& log);

}  // namespace veltrask::tool
