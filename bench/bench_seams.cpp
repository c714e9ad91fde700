// What the benchmarked code calls out to, without a window: no drawing, no 25 ms wait, and
// textures read from their files but not uploaded.
#include "texture.h"
#include "tick_wait.h"
#include "view.h"

namespace veltrask {

void display() {}
void place_eye(const position_t& /*eye*/, const position_t& /*centre*/) {}
void move_scene(float /*x*/, float /*y*/, float /*z*/) {}
void wait_tick() {}

texture_name_t loadtexture(const std::string& filename, int width, int height, int /*wrap*/) {
  static texture_name_t last_name = 0;
  read_texture_file(filename, width, height);
  return ++last_name;
}

}  // namespace veltrask
