// Level files that tests write themselves, through the game's own format writers.
#pragma once

#include <string>
#include <vector>

#include "format/level_format.h"

namespace veltrask::testing {

// An axis-aligned box drawn over scene x in [x0, x1], y in [y0, y1] and distance [d0, d1]
// (scene z from -d0 to -d1), in one colour, with collision bounds from the same ranges.
box_body make_box(float x0, float x1, float y0, float y1, float d0, float d1, float r = 1,
                  float g = 0, float b = 0);

// A record as the old writers took it: the header, the box the game keeps, the texture name
// (cut to 15 bytes or padded to them with NULs) and, with both bits, the colour body written
// first (`box` when none is given).
box_record record_of(unsigned char header, const box_body& box, const std::string& name = {},
                     const box_body* first = nullptr);

}  // namespace veltrask::testing
