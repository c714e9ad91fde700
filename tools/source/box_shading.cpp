#include "source/box_shading.h"

#include <algorithm>

#include "format/scene.h"

namespace veltrask::tool {

namespace {

// The faces of a box made from ranges, in order.
enum face { near_face, far_face, left_face, right_face, top_face, bottom_face };

// How each face takes the light, seen from outside: above 1 mixes the colour towards white by
// the part above 1, below 1 darkens it. The front is the face a player flies towards.
double face_light(int which, bool inside) {
  if (inside) {
    // From within, the floor faces up, the ceiling down, and the far end faces the player.
    if (which == bottom_face) return 1.15;
    if (which == top_face) return 0.55;
    if (which == far_face) return 1.0;
    if (which == near_face) return 0.6;
    return 0.75;
  }
  switch (which) {
    case top_face:
      return 1.3;
    case near_face:
      return 1.0;
    case left_face:
    case right_face:
      return 0.72;
    case far_face:
      return 0.6;
    default:
      return 0.5;
  }
}

float lit(float component, double light) {
  const double value = light > 1 ? component + (1 - component) * (light - 1) : component * light;
  return static_cast<float>(std::clamp(value, 0.0, 1.0));
}

// 0 at the low end of [low, high], 1 at the high end; 0 for an empty range.
double place(double value, double low, double high) {
  return high > low ? std::clamp((value - low) / (high - low), 0.0, 1.0) : 0.0;
}

}  // namespace

void shade_box(box_body& box, shading mode, const box_body& course, bool inside) {
  if (mode == shading::none) return;
  // The box's own distance range, from its corners' scene z (forward is negative z).
  const double near_end = -box.vertex[near_face][0][Z];
  const double far_end = -box.vertex[far_face][0][Z];
  for (int which = 0; which < 6; ++which) {
    const double light = face_light(which, inside);
    for (int corner = 0; corner < 4; ++corner) {
      const float* at = box.vertex[which][corner];
      double gradient = 1;  // up to 40% darker at the top of the course or the box's far end
      if (mode == shading::height) gradient = 1 - 0.4 * place(at[Y], course.min_y, course.max_y);
      if (mode == shading::distance) gradient = 1 - 0.4 * place(-at[Z], near_end, far_end);
      for (int k = 0; k < 3; ++k) {
        float& component = box.color[which][corner][k];
        component = lit(component, light);
        component = lit(component, gradient);
      }
    }
  }
}

}  // namespace veltrask::tool
