// A picture of a level: a side view (height over distance) above a top view (x over distance).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/level_check.h"
#include "source/level_file.h"

namespace veltrask::tool {

struct rgb_colour {
  unsigned char r, g, b;
};

struct picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // RGB, rows top to bottom
};

// The colour each record's box is drawn in: the mean of its texture, read as the game reads it,
// for a textured box, else (and when the texture cannot be read) the mean of its corner colours.
struct box_colours {
  std::vector<rgb_colour> colours;  // one per record that holds a box, in file order
  struct unreadable_texture {
    std::size_t box;   // 0-based record index
    std::string path;  // the file looked for
  };
  std::vector<unreadable_texture> unreadable;  // textured boxes drawn in their corner colours
};
// The colours of the level's boxes, with textures looked for in `texture_folder`.
box_colours colours_of(const level_record& level, const std::string& texture_folder);

// Draws the course bounds, the start, the far end, a distance scale and every box's collision
// bounds filled with its colour (records without a box draw nothing), and on the side view the
// flight given, if any, with the ticks in which space is held.
picture draw_level(const level_record& level, const box_colours& colours, const std::string& title,
                   const std::vector<flight_point>& flight = {});

// The width in pixels of `words` as the picture writes them (the small vector font, doubled).
int text_width(const std::string& words);

// `title` in lines no wider than `room` pixels, broken at spaces (a word wider than the room
// alone is broken where the room ends): the picture's title, whole.
std::vector<std::string> title_lines(const std::string& title, int room);

// The picture as a PNG file's bytes; throws `fatal_error` when it cannot be encoded.
std::string png_bytes(const picture& image);

}  // namespace veltrask::tool
