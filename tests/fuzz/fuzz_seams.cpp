// What the readers call out to, for the fuzzers: nothing is drawn or waited for, and texture files
// are not opened (a fuzzed name may point anywhere, /dev/stdin included).
#include <cstdlib>

#include "level_format.h"
#include "texture.h"
#include "tick_wait.h"
#include "view.h"

namespace veltrask {

void display() {}
void place_eye(const position_t& /*eye*/, const position_t& /*centre*/) {}
void move_scene(float /*x*/, float /*y*/, float /*z*/) {}
void wait_tick() {}

texture_name_t loadtexture(const std::string& filename, int /*width*/, int /*height*/,
                           int /*wrap*/) {
  // The name field is 15 bytes: a longer name means the reader ran past it.
  if (filename.size() > texture_name_size) std::abort();
  return 1;
}

}  // namespace veltrask
