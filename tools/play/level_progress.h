// What the player has done on a level: the flights begun, whether one won, and the furthest one
// came. Kept beside the level's copy in the player's folder as NAME.progress, a few lines of
// text, written whole after each game `play` runs.
#pragma once

#include <string>
#include <string_view>

#include "play/game_outcome.h"

namespace veltrask::tool {

struct level_progress {
  long tries = 0;         // flights begun; a game quit before its flight began is none
  bool won = false;       // a flight passed the far end
  float furthest = 0.0F;  // the furthest distance a flight reached, in the level's units
};

// The file's text: "tries 7\nwon 0\nfurthest 978\n".
std::string progress_text(const level_progress& progress);

// The progress a file's text holds; lines it does not know, or cannot read, count for nothing,
// so that a damaged file costs what it held and no more.
level_progress parse_progress(std::string_view text);

// `progress` with one more game taken in: a try when its flight began, the win, the distance.
void add_game(level_progress& progress, const game_outcome& outcome);

// How far the player is on a level `length` long, for the list and after a game:
// "won, 3 tries", "furthest 978 of 1300, 1 try", or "-" before the first try.
std::string progress_words(const level_progress& progress, float length);

}  // namespace veltrask::tool
