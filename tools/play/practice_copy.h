// Practice from any distance: a cut copy of a level whose flight starts where the player asks.
// The game always starts at distance 0, height 0, with no vertical speed; the copy moves the
// course and the boxes so that its start is the level's distance `from`, at the height the
// level's plan flies there, and the game is started at the speed the level has reached there.
#pragma once

#include <optional>
#include <string>

#include "format/level_format.h"

namespace veltrask::tool {

// Where a practice from distance `from` begins, in the level's own units.
struct practice_start {
  float from = 0;    // the distance the copy starts at
  float height = 0;  // the height it starts at
  float speed = 0;   // the forward speed the level has at `from` for a flight started at `speed`
  bool planned = false;  // `height` is where check's winning plan flies; else the middle of the
                         // widest gap between the boxes at `from`
};

// The start of a practice from `from` at starting speed `speed` (both positive, `from` before the
// far end), with textures looked up in `texture_dir`.
practice_start practice_start_at(const level_record& level, float from, float speed,
                                 const std::string& texture_dir);

// The level moved so that `start` is its origin: every distance less `start.from`, every height
// less `start.height` (the course, the collision bounds and the corners alike); the boxes wholly
// behind the start, and the records that hold no box, left out.
level_record practice_level(const level_record& level, const practice_start& start);

// The name of a practice copy of the level `stem` from `from` (above zero): "-from-" and the
// shortest decimal that reads back as `from`, written out in full with no exponent and '_' for
// its point: "gates-from-1150", "easy-from-100_5", 1e-45 as "x-from-0_000...0001" (44 zeros
// after the point). A name with no dot is its table's name whole, so that every distance has a
// table of its own and `scores` finds it by this name.
std::string practice_name(const std::string& stem, float from);

// The level and distance of a practice copy's name, as `practice_name` gives them; nothing for a
// name it does not give.
struct practice_copy_name {
  std::string stem;
  float from = 0;
};
std::optional<practice_copy_name> practice_copy_of(const std::string& name);

}  // namespace veltrask::tool
