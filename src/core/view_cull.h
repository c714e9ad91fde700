// Which boxes of a level file can be seen: the projection cuts everything behind the eye and
// beyond the far plane (format/scene.h), so a box whose corners all lie on one of those sides is
// not drawn. Only the corners decide, never the collision bounds (the two may differ). GL-free, so
// that tests can see what the drawing would draw.
#pragma once

#include <vector>

#include "core/main.h"

namespace veltrask {

// The scene z range that can be seen with the eye at distance `camera_z` (scene z -camera_z),
// widened on both sides by a margin for the rounding of the translation that the ticks add up in
// the model-view matrix: a corner nearer than `back` is beyond the far plane, one beyond `front`
// is behind the eye.
struct sight_window {
  float back;
  float front;
};
sight_window window_at(float camera_z);

// False when every corner of `box` lies behind the eye, or every corner beyond the far plane.
bool box_in_sight(const box_body& box, float camera_z);

// The boxes of the list behind `container_first` that `box_in_sight` keeps, in list order,
// found through the box index.
const std::vector<const quad_container_t*>& boxes_in_sight(float camera_z);

}  // namespace veltrask
