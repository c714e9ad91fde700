// The flight: one tick of movement, and the collision tests, as pure functions of the state they
// are given. The game's tick (`engine`) and the level tool's flight search both fly with these, so
// there is one flight model.
#pragma once

#include "format/level_format.h"

namespace veltrask {

// Vertical speed while space is held, units per tick (set by the key, kept while held).
inline constexpr double climb_speed = 0.5;
// What gravity takes from the vertical speed each tick space is not held, units per tick.
inline constexpr double gravity = 0.2;
// The forward speed rises every this many units of distance.
inline constexpr float speed_mark_step = 350.0F;
// How much it rises at each mark, units per tick.
inline constexpr double speed_rise = 0.5;

// What one tick changes. The arithmetic is single-precision with double constants, rounded back
// to float on every store, exactly as the game has always flown.
struct flight_state {
  float height = 0.0F;                // camera.y, scene units
  float distance = 0.0F;              // camera.z, scene units, positive forward
  float vertical_speed = 0.0F;        // pwr, units per tick, positive up
  float forward_speed = 2.0F;         // _pwr_, units per tick
  float next_mark = speed_mark_step;  // makeitharder: distance at which the speed rises next
};

// One tick: move by both speeds, then gravity unless space is held, then at most one speed rise
// when the truncated distance has passed the next mark.
flight_state flight_step(flight_state state, bool space_held);

// What pressing space does to the state, before the tick that follows.
inline flight_state press_space(flight_state state) {
  state.vertical_speed = static_cast<float>(climb_speed);
  return state;
}

// The level-file collision test of one tick, at height `y` and distance `z`: how many of the
// candidate boxes contain the point, and which course bounds it is past. Bounds are strict, as
// always. The candidates are the box list, or the part of it that an index says can reach `z`:
// any range of pointers to boxes (the game's list entries are box bodies too).
struct level_outcome {
  int boxes_hit = 0;
  bool above = false;     // y > course max_y: a crash
  bool below = false;     // y < course min_y: a crash
  bool past_end = false;  // z > course max_z: the win
};

// Whether the collision bounds of `box` hold height `y` at distance `z`; x is never tested.
bool inside_box(const box_body& box, float y, float z);
// The half of `inside_box` that the distance decides: whether `z` lies strictly within the box's
// min_z..max_z, where a flight at the right height would hit it.
bool in_reach(const box_body& box, float z);

template <typename box_pointers>
level_outcome level_collision(const box_body& course, const box_pointers& boxes, float y, float z) {
  level_outcome outcome;
  for (const auto* box : boxes) {
    if (inside_box(*box, y, z)) ++outcome.boxes_hit;
  }
  outcome.above = y > course.max_y;
  outcome.below = y < course.min_y;
  outcome.past_end = z > course.max_z;
  return outcome;
}

}  // namespace veltrask
