// Textures for level boxes from ordinary pictures.
#pragma once

#include <string>
#include <vector>

namespace veltrask::tool {

// The widest and tallest picture `texture` decodes, and the most pixels in all: 4096 x 4096,
// which the tool decodes and scales in about 100 MB (an 8192 x 8192 PNG took 1 GB).
inline constexpr int largest_picture_side = 8192;
inline constexpr long largest_picture_pixels = 4096L * 4096L;

// A PNG or JPEG (anything stb_image reads) scaled to 256 x 256 RGB, first row first: the bytes of
// the game's raw texture file; "-" reads standard input. Throws `fatal_error` naming the file
// when it cannot be read, is another kind of file or is larger than the limit.
// With `original`, the picture's own width and height are put there.
struct picture_size {
  int width = 0;
  int height = 0;
};
std::vector<unsigned char> texture_from_image(const std::string& path,
                                              picture_size* original = nullptr);

// What `texture` tells of a picture scaled to a texture, without its file name: empty for one of
// 256 x 256 already; "scaled from 320 x 200 to 256 x 256 (stretched: its sides are not equal)".
std::string scaling_note(const picture_size& original);

}  // namespace veltrask::tool
