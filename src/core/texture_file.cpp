/*
 * Lays a file's bytes over a zero-filled buffer of the full texture size.
 */
#include <algorithm>
#include <cstddef>
#include <optional>

#include "core/error.h"
#include "format/file_io.h"
#include "core/texture.h"

namespace veltrask {

std::vector<unsigned char> read_texture_file(const std::string& filename, int width, int height) {
  // Widened before multiplying, so the product is not computed in int; 2 x 2 pixels take 12 bytes.
  std::vector<unsigned char> data(
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0);
  const std::optional<std::string> bytes = read_regular_file(filename, data.size(), false);
  if (!bytes) error("Can't open texture file!\n");
  std::copy(bytes->begin(), bytes->end(), data.begin());
  return data;
}

}  // namespace veltrask
