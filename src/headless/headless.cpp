/*
 * Implements the drawing, camera, waiting and texture calls as recorders: each one updates shared
 * globals that a program can read afterwards and clear with reset().
 */
#include "headless/headless.h"

#include "core/texture.h"
#include "core/tick_wait.h"
#include "core/view.h"

namespace veltrask {

headless::view_record headless::view_calls;
int headless::ticks_waited = 0;
std::vector<std::string> headless::textures_loaded;

void headless::reset() {
  view_calls = {};
  ticks_waited = 0;
  textures_loaded.clear();
}

void display() {
  ++headless::view_calls.displays;
}

void place_eye(const position_t& eye, const position_t& centre) {
  ++headless::view_calls.eye_placements;
  headless::view_calls.eye = eye;
  headless::view_calls.centre = centre;
}

void move_scene(float x, float y, float z) {
  ++headless::view_calls.moves;
  headless::view_calls.moved_total.x += x;
  headless::view_calls.moved_total.y += y;
  headless::view_calls.moved_total.z += z;
}

void wait_tick() {
  ++headless::ticks_waited;
}

texture_name_t loadtexture(const std::string& filename, int width, int height, int /*wrap*/) {
  read_texture_file(filename, width, height);
  headless::textures_loaded.push_back(filename);
  // The name is the list's length after the push, so names start at 1, and start there again after
  // reset(). A read that throws records nothing.
  return static_cast<texture_name_t>(headless::textures_loaded.size());
}

}  // namespace veltrask
