/*
 * Loads a headerless image, three bytes a pixel, into memory from the file's first byte on.
 */
#include <cstddef>
#include <cstdio>

#include "error.h"
#include "texture.h"

namespace veltrask {

std::vector<unsigned char> read_texture_file(const std::string& filename, int width, int height) {
  // Widened before multiplying, so the product is not computed in int: 256 x 256 gives 196608
  // bytes.
  std::vector<unsigned char> data(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  std::FILE* file = std::fopen(filename.c_str(), "rb");
  if (file == nullptr) error("Can't open texture file!\n");
  std::fread(data.data(), 1, data.size(), file);
  std::fclose(file);
  return data;
}

}  // namespace veltrask
