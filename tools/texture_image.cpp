/*
 * Decodes a picture file and scales it to the one texture size, naming the path in each error.
 */
#include "texture_image.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "error.h"

namespace veltrask::tool {

std::vector<unsigned char> texture_from_image(const std::string& path) {
  // Opened only for errno's reason, which stb's own failure text does not carry.
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
  } else {
    error(path + ": cannot open: " + std::strerror(errno));
  }
  int width = 0;
  int height = 0;
  int channels = 0;
  // The final 3 forces RGB output; channels still receives the file's own count.
  const std::unique_ptr<unsigned char, void (*)(void*)> pixels(
      stbi_load(path.c_str(), &width, &height, &channels, 3), stbi_image_free);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    error(path + ": not a picture this tool reads (PNG or JPEG): " + (reason ? reason : "unknown"));
  }

  std::vector<unsigned char> texture(texture_file_size);
  // Strides of 0 mean tightly packed rows; a picture that is not square gets stretched.
  if (stbir_resize_uint8(pixels.get(), width, height, 0, texture.data(), texture_side, texture_side,
                         0, 3) == 0) {
    error(path + ": cannot scale the picture to 256 x 256");
  }
  return texture;
}

}  // namespace veltrask::tool
