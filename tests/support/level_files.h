// Level files that tests write themselves, through the game's own format writers.
#pragma once

#include <string>
#include <vector>

#include "main.h"

namespace veltrask::testing {

// An axis-aligned box drawn over scene x in [x0, x1], y in [y0, y1] and distance [d0, d1]
// (scene z from -d0 to -d1), in one colour, with collision bounds from the same ranges.
quad_container_t make_box(float x0, float x1, float y0, float y1, float d0, float d1, float r = 1,
                          float g = 0, float b = 0);

struct level_record {
  unsigned char header;
  quad_container_t box;
  std::string texture_name;  // for records with the texture bit
};

// A whole level file: signature, start position, the course box and the records.
std::string level_bytes(const quad_container_t& course, const std::vector<level_record>& records,
                        const float start[3] = nullptr);

// A coloured (0x80) or textured (0x40) record.
level_record colour_record(const quad_container_t& box);
level_record texture_record(const quad_container_t& box, const std::string& texture_name);

}  // namespace veltrask::testing
