// How a game that `play` started went, read from the events the game wrote into its event
// channel and from its exit status, and told in one line: how it ended, the distance, the score
// and the player's place in the table.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "format/table_format.h"

namespace veltrask::tool {

// The game's exit status after the quit key.
inline constexpr int quit_status = 39;

// What the events of one game tell.
struct game_outcome {
  long ticks = 0;  // ticks flown
  bool crashed = false;
  bool won = false;
  float distance = 0.0F;      // scene units flown at the last tick
  float score = 0.0F;         // the score the last tick showed
  float end_distance = 0.0F;  // the same at the last end (crash or win): a won game may fly on
  float end_score = 0.0F;
  std::optional<int> place;  // the last end's place in the ten-best table (1 to 10), if entered
  bool table_held = false;   // the last end's score did not reach the table: another program
                             // held it (the game says so on the terminal)
  std::string error;         // the message of the error that ended the game, if one did
  bool first_score = false;  // the entry is the player's only one in its table, with nothing
                             // but the new table's zero fillers below it
};

// Takes one event line (without its newline) into `outcome`; lines of no known event are skipped.
void read_event_line(game_outcome& outcome, std::string_view line);

// Whether the entry at `place` (1 to 10) of `table` is `player`'s first score there: no entry
// above it is the player's, and every one below it is a zero filler of a new table, so that its
// place says nothing of other players.
bool first_score_in(const highscore_table& table, int place, std::string_view player);

// How the game's process ended, as waitpid tells it.
struct game_exit {
  int status = 0;  // its exit status, when it exited
  int signal = 0;  // the signal that ended it, or 0
};

// The one line `play` prints when a game is over, without its newline. `level` names the level
// ("gates", "the tunnel"); `log` is the game's log, named when something went wrong.
std::string game_summary(const std::string& level, const game_outcome& outcome,
                         const game_exit& exit, const std::string& log);

}  // namespace veltrask::tool
