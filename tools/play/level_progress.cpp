/*
 * Turns a player's record on one level into short text and back, takes a finished game into it,
 * and words it for display. The text holds one key and one value a line, so parse_progress reads
 * back what progress_text writes.
 */
#include "play/level_progress.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "common/number_text.h"

namespace veltrask::tool {

std::string progress_text(const level_progress& progress) {
  return "tries " + std::to_string(progress.tries) + "\nwon " + (progress.won ? "1" : "0") +
         "\nfurthest " + number(progress.furthest, 9) + "\n";
}

// Starts from an empty record, so a missing key, or a number that cannot be read, leaves the
// default or an earlier line's value standing.
level_progress parse_progress(std::string_view text) {
  level_progress progress;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string key;
    std::string value;
    if (!(words >> key >> value)) continue;
    char* end = nullptr;
    if (key == "tries") {
      const long tries = std::strtol(value.c_str(), &end, 10);
      // The whole value must be a number: "7x" leaves end at the x and is dropped.
      if (*end == '\0' && tries >= 0) progress.tries = tries;
    } else if (key == "won") {
      progress.won = value == "1";
    } else if (key == "furthest") {
      const float furthest = std::strtof(value.c_str(), &end);
      if (*end == '\0' && std::isfinite(furthest) && furthest >= 0) progress.furthest = furthest;
    }
  }
  return progress;
}

void add_game(level_progress& progress, const game_outcome& outcome) {
  if (outcome.ticks == 0) return;
  ++progress.tries;
  if (outcome.won) progress.won = true;
  // A flight quit midway has no end to measure, so its running distance counts.
  const float reached = outcome.crashed || outcome.won ? outcome.end_distance : outcome.distance;
  if (std::isfinite(reached) && reached > progress.furthest) progress.furthest = reached;
}

std::string progress_words(const level_progress& progress, float length) {
  if (progress.tries == 0) return "-";
  const std::string tries =
      std::to_string(progress.tries) + (progress.tries == 1 ? " try" : " tries");
  if (progress.won) return "won, " + tries;
  // Rounded down, so that 977.9 reads 977 and a distance not yet reached is not shown.
  return "furthest " + number(std::floor(progress.furthest), 7) + " of " + number(length, 7) +
         ", " + tries;
}

}  // namespace veltrask::tool
