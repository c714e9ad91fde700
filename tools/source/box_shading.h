// Simple lighting baked into a box's corner colours, so that edges and depth read in the game's
// flat, unlit drawing: a light from above, faces turned away from it darker, and, as the author
// chooses, corners darker the higher they are or the further along the box they lie. Only the
// colours written to the level file change; the game draws them as it draws any colour.
#pragma once

#include "format/level_format.h"

namespace veltrask::tool {

enum class shading {
  none,
  faces,     // top faces lighter, the front as it is, the sides, back and bottom darker
  height,    // faces, and darker the higher a corner is in the course
  distance,  // faces, and darker the further a corner lies from the box's near end
};

// Shades the corner colours of `box`, a box made from ranges (its faces near, far, left, right,
// top, bottom in that order). `course` gives the height the `height` gradient spans. `inside`:
// the box is seen from within, as the course is, so that its floor is the face lit from above.
void shade_box(box_body& box, shading mode, const box_body& course, bool inside);

}  // namespace veltrask::tool
