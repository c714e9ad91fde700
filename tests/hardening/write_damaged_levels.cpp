// Writes the damaged and unusual levels that the hardening tests feed the real game, through the
// game's own format writer:
//
//   hardening_write_level KIND PATH
//
// Every course is 10 units wide and 80 high, from the start to 1000 units ahead; its boxes sit
// above the ceiling, out of the flight's way, so a level that loads flies on until it is quit.
// The damaged kinds are an intact level cut short or with a flipped bit.
#include <cstddef>
#include <limits>
#include <string>

#include "level_files.h"
#include "format/level_format.h"
#include "level_writer_main.h"

namespace {

using veltrask::box_body;
using veltrask::box_body_size;
using veltrask::box_faces_size;
using veltrask::colour_record;
using veltrask::level_signature_size;
using veltrask::level_start_size;
using veltrask::texture_record;
using veltrask::level_bytes;
using veltrask::testing::level_kinds;
using veltrask::testing::make_box;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr std::size_t header_size = level_signature_size + level_start_size;

box_body course() {
  return make_box(-5, 5, -40, 40, 0, 1000);
}

// A box 5 units deep from `near` units ahead, above the course's ceiling.
box_body box_at(float near) {
  return make_box(-5, 5, 50, 60, near, near + 5);
}

// A box with every float of its faces, colours and bounds set to `value`.
box_body filled_box(float value) {
  box_body box{};
  for (auto* table : {&box.vertex, &box.color}) {
    for (auto& face : *table) {
      for (auto& corner : face) {
        for (float& v : corner) v = value;
      }
    }
  }
  for (float* bound : {&box.min_x, &box.max_x, &box.min_y, &box.max_y, &box.min_z, &box.max_z}) {
    *bound = value;
  }
  return box;
}

// The intact level that the damaged kinds start from: a coloured box, then a textured one.
std::string two_boxes() {
  return level_bytes(course(),
                     {colour_record(box_at(100)), texture_record(box_at(200), "wall.raw")});
}

const level_kinds kinds = {
    // Cut in the middle of the course box's faces.
    {"cut_in_course", [] { return two_boxes().substr(0, header_size + 300); }},
    // Cut in the middle of the first record's bounds, after its header byte and faces.
    {"cut_in_bounds",
     [] { return two_boxes().substr(0, header_size + box_body_size + 1 + box_faces_size + 10); }},
    // One bit of the signature's first byte flipped.
    {"flipped_signature",
     [] {
       std::string bytes = two_boxes();
       bytes[0] = static_cast<char>(bytes[0] ^ 0x10);
       return bytes;
     }},
    // A textured box whose name fills all 15 bytes, with no NUL after it.
    {"texture_name_without_nul",
     [] { return level_bytes(course(), {texture_record(box_at(100), "abcdefghijklmno")}); }},
    // Every float of the course and of its one box is NaN.
    {"all_nan",
     [] {
       const float nan = std::numeric_limits<float>::quiet_NaN();
       return level_bytes(filled_box(nan), {colour_record(filled_box(nan))});
     }},
    // A course endlessly high, deep and long.
    {"infinite_course",
     [] {
       return level_bytes(make_box(-5, 5, -infinity, infinity, 0, infinity),
                          {colour_record(box_at(100))});
     }},
    // Four textured boxes naming two files, a.raw three times and b.raw once.
    {"shared_texture",
     [] {
       return level_bytes(
           course(), {texture_record(box_at(100), "a.raw"), texture_record(box_at(200), "a.raw"),
                      texture_record(box_at(300), "b.raw"), texture_record(box_at(400), "a.raw")});
     }},
};

}  // namespace

int main(int argc, char** argv) {
  return veltrask::testing::write_named_level("hardening_write_level", kinds, argc, argv);
}
