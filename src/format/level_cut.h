// A level cut at a distance, for practising a stretch of it: the game always starts at distance
// 0 and height 0 with no vertical speed, so a copy of the level moved back by the distance and
// the height starts the flight there. The level tool's `play --from` and the page both make
// such copies.
#pragma once

#include "format/level_format.h"

namespace veltrask {

// The forward speed of a flight started at `speed` once it has risen at every speed mark up to
// distance `from` (distance and speed do not depend on space). A copy cut at a mark and started
// at this speed rises at the level's own next marks: its own marks, every 350 from the cut, are
// the level's then. Cut elsewhere, it rises up to 350 later than the level would.
float speed_past(float from, float speed);

// The middle of the widest stretch of the course's height that no box holds at distance `from`.
float widest_gap(const level_record& level, float from);

// The level moved so that distance `from` and height `height` are its origin: every distance
// less `from`, every height less `height` (the course, the collision bounds and the corners
// alike). The boxes wholly behind `from`, and the records that hold no box, are left out; the
// start position is kept as stored (the game does not read it).
level_record cut_level(const level_record& level, float from, float height);

}  // namespace veltrask
