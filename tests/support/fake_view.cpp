/*
 * Counts the drawing calls and keeps their arguments: a new eye placement overwrites the last,
 * while scene moves add up, so x moves of 1 and 2 total 3.
 */
#include "fake_view.h"

#include "view.h"

namespace veltrask {

testing::view_record testing::view_calls;

void display() {
  ++testing::view_calls.displays;
}

void place_eye(const position_t& eye, const position_t& centre) {
  ++testing::view_calls.eye_placements;
  testing::view_calls.eye = eye;
  testing::view_calls.centre = centre;
}

void move_scene(float x, float y, float z) {
  ++testing::view_calls.moves;
  testing::view_calls.moved_total.x += x;
  testing::view_calls.moved_total.y += y;
  testing::view_calls.moved_total.z += z;
}

}  // namespace veltrask
