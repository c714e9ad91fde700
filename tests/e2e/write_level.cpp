// Writes the levels that the end-to-end tests fly, through the game's own format writer:
//
//   e2e_write_level KIND PATH
//
// Every course is 120 units wide, most with their floor and ceiling 5000 units away, so that a
// flight that falls for a few seconds stays inside it and only the boxes and the far end decide
// how the flight ends. A box across the course fills the whole view once it is close enough.
#include <string>
#include <vector>

#include "level_files.h"
#include "level_writer_main.h"

namespace {

using veltrask::box_body;
using veltrask::colour_record;
using veltrask::texture_record;
using veltrask::level_bytes;
using veltrask::testing::level_kinds;
using veltrask::testing::make_box;

constexpr float half_width = 60;     // scene units to each side of the flight line
constexpr float half_height = 5000;  // scene units above and below the start height

// The course box, in dark grey, from the start to `length` units ahead.
box_body course(float length) {
  return make_box(-half_width, half_width, -half_height, half_height, 0, length, 0.25F, 0.25F,
                  0.25F);
}

// A box across the whole course, from `from` to `to` units ahead.
box_body wall(float from, float to, float r = 0, float g = 0, float b = 0) {
  return make_box(-half_width, half_width, -half_height, half_height, from, to, r, g, b);
}

const level_kinds kinds = {
    // A long course blocked by a pure blue wall 120 units ahead.
    {"box_ahead",
     [] { return level_bytes(course(1000), {colour_record(wall(120, 140, 0, 0, 1))}); }},
    // A course that ends 30 units ahead, with nothing in it.
    {"short_course", [] { return level_bytes(course(30), {}); }},
    // A long course blocked by a wall 120 units ahead wearing the texture "magenta.rgb".
    {"texture_ahead",
     [] { return level_bytes(course(1000), {texture_record(wall(120, 140), "magenta.rgb")}); }},
    // Nothing to hit for a long time: floor and ceiling ten million units away, the end a million
    // units ahead.
    {"open_course",
     [] { return level_bytes(make_box(-half_width, half_width, -1e7F, 1e7F, 0, 1e6F), {}); }},
    // A ceiling 70 units above the start and a floor 50 below: 10 units over the height of a
    // craft that holds space for 120 ticks from the start.
    {"low_ceiling",
     [] { return level_bytes(make_box(-half_width, half_width, -50, 70, 0, 1e6F), {}); }},
    // Nothing ahead and nothing above: only the floor, 30 units below the start, ends a flight.
    {"floor_below",
     [] { return level_bytes(make_box(-half_width, half_width, -30, 1e7F, 0, 1e6F), {}); }},
    // 200,000 small boxes one unit apart ahead of a long course: 120 MB, and about as much in
    // the game's memory once loaded.
    {"many_boxes",
     [] {
       std::vector<veltrask::box_record> boxes;
       boxes.reserve(200000);
       for (int i = 0; i < 200000; ++i) {
         const auto near = 100 + static_cast<float>(i);
         boxes.push_back(colour_record(make_box(-1, 1, 20, 21, near, near + 0.5F)));
       }
       return level_bytes(course(300000), boxes);
     }},
};

}  // namespace

int main(int argc, char** argv) {
  return veltrask::testing::write_named_level("e2e_write_level", kinds, argc, argv);
}
