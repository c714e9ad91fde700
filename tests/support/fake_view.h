// What the deciding code asked of the drawing layer, recorded instead of drawn.
#pragma once

#include "main.h"

namespace veltrask::testing {

struct view_record {
  int displays = 0;        // display() calls
  int eye_placements = 0;  // place_eye() calls
  position_t eye{};        // last eye and centre given to place_eye()
  position_t centre{};
  int moves = 0;             // move_scene() calls
  position_t moved_total{};  // sum of all move_scene() translations
};

extern view_record view_calls;
extern int ticks_waited;  // wait_tick() calls

}  // namespace veltrask::testing
