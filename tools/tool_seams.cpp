// What the game's deciding code calls out to, as the level tool needs it: no window, no wait, and
// textures that are only named, not read, so that a level whose textures are elsewhere still
// loads. `check` and `render` look at the texture files themselves.
#include "level_file.h"
#include "texture.h"
#include "tick_wait.h"
#include "view.h"

namespace veltrask {

texture_name_t loadtexture(const std::string& filename, int /*width*/, int /*height*/,
                           int /*wrap*/) {
  tool::loaded_texture_names.push_back(filename);
  return static_cast<texture_name_t>(tool::loaded_texture_names.size());
}

void wait_tick() {}
void display() {}
void place_eye(const position_t& /*eye*/, const position_t& /*centre*/) {}
void move_scene(float /*x*/, float /*y*/, float /*z*/) {}

}  // namespace veltrask
