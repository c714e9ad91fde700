#include "core/view_cull.h"

#include <cmath>

#include "core/box_index.h"

namespace veltrask {

sight_window window_at(float camera_z) {
  // A unit, plus 2^-16 of the distance (over a hundred times the float rounding step there): far
  // more than the rounding of the translation and the vertex transform, and small beside the
  // 400 units of the view at any distance a flight reaches.
  const float margin = 1 + std::fabs(camera_z) / 65536;
  const float eye = -camera_z;
  return {eye - far_plane - margin, eye + margin};
}

bool box_in_sight(const box_body& box, float camera_z) {
  const sight_window window = window_at(camera_z);
  bool all_behind = true;
  bool all_beyond = true;
  for (const auto& face : box.vertex) {
    for (const auto& corner : face) {
      // Written so that a NaN corner, or a NaN window, counts as neither: the box stays drawn.
      all_behind = all_behind && corner[Z] > window.front;
      all_beyond = all_beyond && corner[Z] < window.back;
    }
  }
  return !all_behind && !all_beyond;
}

const std::vector<const quad_container_t*>& boxes_in_sight(float camera_z) {
  const sight_window window = window_at(camera_z);
  return boxes_in_span(window.back, window.front);
}

}  // namespace veltrask
