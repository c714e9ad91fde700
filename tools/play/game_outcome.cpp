/*
 * Turns a game's event lines into an outcome, and that outcome into the one line the player sees.
 * The lines must be taken in the order the game wrote them: a crash or win takes its distance and
 * score from the last tick before it, and a table answer replaces the one before. Whether the
 * entry is the player's first is not in the events; the caller finds it with first_score_in and
 * sets it before asking for the summary.
 */
#include "play/game_outcome.h"

#include <cstring>

#include "common/number_text.h"
#include "common/printable_text.h"
#include "format/event_format.h"
#include "format/numeric.h"

namespace veltrask::tool {

namespace {

// "1st", "2nd", "3rd", "4th" ... "10th".
std::string ordinal(int place) {
  // 21 gives "21st" and 2 gives "2nd", but 11 to 13 keep "th", as do 111 to 113.
  const char* suffix = "th";
  if (place % 100 < 11 || place % 100 > 13) {
    if (place % 10 == 1) suffix = "st";
    if (place % 10 == 2) suffix = "nd";
    if (place % 10 == 3) suffix = "rd";
  }
  return std::to_string(place) + suffix;
}

// An entry's name as stored, up to its first NUL byte.
std::string_view name_of(const highscore_entry& entry) {
  // A name that fills its whole field has no NUL byte, so the field's size bounds the search. The
  // view points into `entry` and must not outlive it.
  return {entry.name.data(), strnlen(entry.name.data(), entry.name.size())};
}

}  // namespace

void read_event_line(game_outcome& outcome, std::string_view line) {
  const std::optional<game_event> event = decode_event(line);
  if (!event) return;
  switch (event->kind) {
    case event_kind::tick:
      outcome.ticks = event->tick;
      outcome.distance = event->distance;
      outcome.score = event->score;
      break;
    case event_kind::crash:
    case event_kind::win:
      (event->kind == event_kind::crash ? outcome.crashed : outcome.won) = true;
      // Copied because later ticks overwrite the running values; a second end overwrites these in
      // turn.
      outcome.end_distance = outcome.distance;
      outcome.end_score = outcome.score;
      break;
    case event_kind::table:
      // A write that waits is answered again once it is done.
      if (event->answer == table_answer::waiting) break;
      // Cleared first, so that a win entered at place 3 does not lend its place to a later end
      // that misses the table.
      outcome.place = std::nullopt;
      if (event->answer == table_answer::entered && event->rank > 0) outcome.place = event->rank;
      outcome.table_held = event->answer == table_answer::given_up;
      break;
    case event_kind::error:
      if (outcome.error.empty()) outcome.error = event->message;
      break;
    default:
      break;
  }
}

bool first_score_in(const highscore_table& table, int place, std::string_view player) {
  // Must come before the cast below, where place 0 would wrap round to a huge index.
  if (place < 1 || place > static_cast<int>(table.size())) return false;
  const auto index = static_cast<std::size_t>(place - 1);
  for (std::size_t i = 0; i < index; ++i) {
    const highscore_entry& entry = table[i];
    if (name_of(entry) == player) {
      return false;
    }
  }
  for (std::size_t i = index + 1; i < table.size(); ++i) {
    const highscore_entry& entry = table[i];
    // Both must match: a real player's entry with score 0 is no filler. For place 3, the first
    // loop looks at places 1 and 2, this one at 4 and below.
    if (entry.score != 0.0F || name_of(entry) != highscore_filler_name) {
      return false;
    }
  }
  return true;
}

std::string game_summary(const std::string& level, const game_outcome& outcome,
                         const game_exit& exit, const std::string& log) {
  const std::string where = printable(level) + ": ";
  const std::string see_log = " (the game's log: " + log + ")";
  if (!outcome.error.empty()) return where + "error: " + terminal_safe(outcome.error) + see_log;
  const auto flown = [](float distance, float score) {
    return "at distance " + number(distance, 7) + ", score " + std::to_string(trunc_to_int(score));
  };
  std::string table = outcome.place ? ", " + ordinal(*outcome.place) + " in the ten best"
                                    : ", not among the ten best";
  if (outcome.place && outcome.first_score) table = ", your first score here";
  // Set last, so that it overrides both wordings above.
  if (outcome.table_held) table = ", not written to the ten-best table (another program held it)";
  // A crash ends a game for good; a won game may be resumed, and wins again.
  if (outcome.crashed || outcome.won) {
    // A game won and later crashed is told as crashed, with the numbers of its last end.
    return where + (outcome.crashed ? "crashed " : "won ") +
           flown(outcome.end_distance, outcome.end_score) + table;
  }
  // Asked before the status, which has a meaning only when the game exited by itself.
  if (exit.signal != 0) {
    return where + "the game was ended by signal " + std::to_string(exit.signal) + " (" +
           strsignal(exit.signal) + ") " + flown(outcome.distance, outcome.score) + see_log;
  }
  if (exit.status != quit_status) {
    return where + "the game ended with status " + std::to_string(exit.status) + see_log;
  }
  if (outcome.ticks == 0) return where + "quit before the flight began";
  return where + "quit " + flown(outcome.distance, outcome.score) +
         " (a game quit before its end is not recorded)";
}

}  // namespace veltrask::tool
