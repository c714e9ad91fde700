/*
 * Turns an encoded picture into the raw RGB bytes of a level texture and words the note on how it
 * was scaled. The input passes a check of its kind, a look at its header and two size limits
 * before it is decoded and resized; a step that fails ends the call through `error`. The size
 * handed out through `original` has the type `scaling_note` takes.
 */
#include "picture/texture_image.h"

#include <stb_image.h>
#include <stb_image_resize.h>

#include <memory>

#include "common/file_kind.h"
#include "common/tool_files.h"
#include "core/error.h"
#include "format/level_format.h"

namespace veltrask::tool {

std::vector<unsigned char> texture_from_image(const std::string& path, picture_size* original) {
  const std::string name = input_name(path);
  const std::string bytes = read_input(path, image_input);
  refuse_other_kind(bytes, file_kind::png, name, "texture");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto size = static_cast<int>(bytes.size());  // within the input limit, far below INT_MAX

  // The size first: decoding a huge picture would take gigabytes for a 256 x 256 texture.
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0) {
    // The reason may be null, and adding a null pointer to a string is undefined.
    const char* reason = stbi_failure_reason();
    error(name + ": not a picture this tool reads (PNG or JPEG): " + (reason ? reason : "unknown"));
  }
  if (width > largest_picture_side || height > largest_picture_side) {
    error(name + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) +
          " pixels; the tool takes at most " + std::to_string(largest_picture_side) +
          " on a side for a 256 x 256 texture: scale it down first");
  }
  // The side limit alone would let 8192 x 8192 through; with this one 8192 x 2048 just passes and
  // 8192 x 2049 is refused.
  if (static_cast<long>(width) * height > largest_picture_pixels) {
    error(name + ": the picture is " + std::to_string(width) + " x " + std::to_string(height) +
          " pixels; the tool decodes at most 16,777,216 pixels (4096 x 4096) for a 256 x 256 "
          "texture: scale it down first");
  }

  // The final 3 makes stb_image deliver RGB whatever the file holds, while `channels` gets the
  // file's own count. The deleter frees the pixels also when `error` throws below.
  const std::unique_ptr<unsigned char, void (*)(void*)> pixels(
      stbi_load_from_memory(data, size, &width, &height, &channels, 3), stbi_image_free);
  if (!pixels) {
    const char* reason = stbi_failure_reason();
    error(name + ": not a picture this tool reads (PNG or JPEG): " + (reason ? reason : "unknown"));
  }

  if (original != nullptr) *original = {width, height};
  std::vector<unsigned char> texture(level_texture_bytes);
  // A stride of 0 means rows without padding. Each axis is scaled on its own, so 320 x 200 shrinks
  // across and grows down.
  if (stbir_resize_uint8(pixels.get(), width, height, 0, texture.data(), level_texture_side,
                         level_texture_side, 0, 3) == 0) {
    error(name + ": cannot scale the picture to 256 x 256");
  }
  return texture;
}

std::string scaling_note(const picture_size& original) {
  if (original.width == level_texture_side && original.height == level_texture_side) return "";
  std::string note = "scaled from " + std::to_string(original.width) + " x " +
                     std::to_string(original.height) + " to 256 x 256";
  if (original.width != original.height) note += " (stretched: its sides are not equal)";
  return note;
}

}  // namespace veltrask::tool
