/*
 * Reads each texture file and logs its name; the log's new length becomes the texture's name, 1
 * for the first.
 */
#include "fake_texture.h"

#include "texture.h"

namespace veltrask {

std::vector<std::string> testing::textures_loaded;

texture_name_t loadtexture(const std::string& filename, int width, int height, int /*wrap*/) {
  read_texture_file(filename, width, height);
  testing::textures_loaded.push_back(filename);
  return static_cast<texture_name_t>(testing::textures_loaded.size());
}

}  // namespace veltrask
