/*
 * Advances a flight by one tick and tests a point against a box's strict bounds, working on values
 * alone.
 */
#include "format/flight.h"

#include "format/numeric.h"

namespace veltrask {

flight_state flight_step(flight_state state, bool space_held) {
  state.height = state.height + state.vertical_speed;
  state.distance = state.distance + state.forward_speed;
  if (!space_held) state.vertical_speed = static_cast<float>(state.vertical_speed - gravity);
  // A distance of 350.9 truncates to 350, which is not past a mark of 350; the rise waits for 351.
  if (static_cast<float>(abs_trunc(state.distance)) > state.next_mark) {
    state.next_mark = state.next_mark + speed_mark_step;
    state.forward_speed = static_cast<float>(state.forward_speed + speed_rise);
  }
  return state;
}

bool in_reach(const box_body& box, float z) {
  return box.min_z < z && z < box.max_z;
}

bool inside_box(const box_body& box, float y, float z) {
  return in_reach(box, z) && box.min_y < y && y < box.max_y;
}

}  // namespace veltrask
