// A picture of a level: a side view (height over distance) above a top view (x over distance).
#pragma once

#include <string>
#include <vector>

#include "level_check.h"
#include "level_file.h"

namespace veltrask::tool {

struct rgb_colour {
  unsigned char r, g, b;
};

struct picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // RGB, rows top to bottom
};

// Draws the course bounds, the start, the far end, a distance scale and every box's collision
// bounds filled with `box_colours[i]` (one per record; records without a box draw nothing), and
// on the side view the flight given, if any, with the ticks in which space is held.
picture draw_level(const stored_level& level, const std::vector<rgb_colour>& box_colours,
                   const std::string& title, const std::vector<flight_point>& flight = {});

// The picture as a PNG file's bytes; throws `fatal_error` when it cannot be encoded.
std::string png_bytes(const picture& image);

// The colour a box shows: the mean of its corner colours.
rgb_colour mean_corner_colour(const quad_container_t& box);

}  // namespace veltrask::tool
