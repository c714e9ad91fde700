#include "format/flight.h"

#include "format/numeric.h"

namespace veltrask {

flight_state flight_step(flight_state state, bool space_held) {
  state.height = state.height + state.vertical_speed;
  state.distance = state.distance + state.forward_speed;
  if (!space_held) state.vertical_speed = static_cast<float>(state.vertical_speed - gravity);
  if (static_cast<float>(abs_trunc(state.distance)) > state.next_mark) {
    state.next_mark = state.next_mark + speed_mark_step;
    state.forward_speed = static_cast<float>(state.forward_speed + speed_rise);
  }
  return state;
}

bool inside_box(const quad_container_t& box, float y, float z) {
  return box.min_z < z && z < box.max_z && box.min_y < y && y < box.max_y;
}

level_outcome level_collision(const quad_container_t& course,
                              std::span<const quad_container_t* const> boxes, float y, float z) {
  level_outcome outcome;
  for (const quad_container_t* box : boxes) {
    if (inside_box(*box, y, z)) ++outcome.boxes_hit;
  }
  outcome.above = y > course.max_y;
  outcome.below = y < course.min_y;
  outcome.past_end = z > course.max_z;
  return outcome;
}

tunnel_outcome tunnel_collision(level_struct* first, float y, float z) {
  for (level_struct* frame = first; frame != nullptr; frame = frame->next.get()) {
    const float(&floor)[4][3] = frame->vertex[0];
    if (!(-z < floor[0][Z] && -z > floor[3][Z])) continue;
    if (y < floor[0][Y] - 3 || y > frame->vertex[2][0][Y]) return {frame, false};
    if (frame->obstacle && frame->obstacle[0][Y] < y && y < frame->obstacle[2][Y]) {
      return {frame, true};
    }
  }
  return {};
}

}  // namespace veltrask
