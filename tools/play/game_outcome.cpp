#include "play/game_outcome.h"

#include <cstring>

#include "common/number_text.h"
#include "format/flight.h"
#include "format/numeric.h"

namespace veltrask::tool {

namespace {

bool starts_with(std::string_view line, std::string_view start) {
  return line.substr(0, start.size()) == start;
}

// "1st", "2nd", "3rd", "4th" ... "10th".
std::string ordinal(int place) {
  const char* suffix = "th";
  if (place % 100 < 11 || place % 100 > 13) {
    if (place % 10 == 1) suffix = "st";
    if (place % 10 == 2) suffix = "nd";
    if (place % 10 == 3) suffix = "rd";
  }
  return std::to_string(place) + suffix;
}

}  // namespace

void read_trace_line(game_trace& trace, std::string_view line) {
  // One line of each tick that runs: the eye placed in the tunnel, or the scene moved.
  if (starts_with(line, trace.tunnel ? "[D] lookat.y = " : "[D] !!! gluLookAt")) {
    ++trace.ticks;
  } else if (starts_with(line, "[D] 'Crashed' (you won)")) {
    trace.won = true;
  } else if (starts_with(line, "[D] Crashed")) {
    trace.crashed = true;
  } else if (starts_with(line, "[E] ") && trace.error.empty()) {
    trace.error = line.substr(4);
  }
}

flight_end flight_after(float speed, long ticks) {
  flight_state state;
  state.forward_speed = speed;
  for (long tick = 0; tick < ticks; ++tick) state = flight_step(state, false);
  return {state.distance, trunc_to_int(state.distance * state.forward_speed)};
}

std::string game_summary(const std::string& level, const game_trace& trace, float speed,
                         const game_exit& exit, std::optional<int> place, const std::string& log) {
  const std::string where = level + ": ";
  const std::string see_log = " (the game's log: " + log + ")";
  if (!trace.error.empty()) return where + "error: " + trace.error + see_log;
  const flight_end end = flight_after(speed, trace.ticks);
  const std::string flown =
      "at distance " + number(end.distance, 7) + ", score " + std::to_string(end.score);
  const std::string table =
      place ? ", " + ordinal(*place) + " in the ten best" : ", not among the ten best";
  // A crash ends a game for good; a won game may be resumed, and wins again.
  if (trace.crashed) return where + "crashed " + flown + table;
  if (trace.won) return where + "won " + flown + table;
  if (exit.signal != 0) {
    return where + "the game was ended by signal " + std::to_string(exit.signal) + " (" +
           strsignal(exit.signal) + ") " + flown + see_log;
  }
  if (exit.status != quit_status) {
    return where + "the game ended with status " + std::to_string(exit.status) + see_log;
  }
  if (trace.ticks == 0) return where + "quit before the flight began";
  return where + "quit " + flown + " (a game quit before its end is not recorded)";
}

}  // namespace veltrask::tool
