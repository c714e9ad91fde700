// Writes a level file of many coloured boxes for the benchmark scripts, with the game's own format
// writers, a record at a time (a level of a million boxes is never held whole):
//   veltrask_bench_level OUT BOXES along|view
// along: one box every 10 units along a course 40 units wide, 2 units deep, across the course and
//        overhead (height 5 to 15), so that a flight at height 0 passes under every one;
// view:  a block of unit cubes 50 to 390 units ahead, 20 across, 20 high (height 0 to 150) and as
//        many deep as it takes, all within sight of a flight that stays near the start.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "level_files.h"
#include "format/level_format.h"

using namespace veltrask;
using veltrask::testing::make_box;

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT BOXES along|view\n", argv[0]);
    return 2;
  }
  const int boxes = std::atoi(argv[2]);
  const std::string layout = argv[3];
  const bool along = layout == "along";
  if (boxes < 0 || (!along && layout != "view")) return 2;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  std::string bytes;
  const float start[3] = {0, 0, 0};
  put_level_header(bytes, start);
  if (along) {
    put_box_body(bytes, make_box(-20, 20, -1000000, 50, 0, 10.0F * boxes + 1000, 0.2F, 0.2F, 0.2F));
  } else {
    put_box_body(bytes, make_box(-20, 20, -1000000, 1000000, 0, 1000, 0.2F, 0.2F, 0.2F));
  }
  const int layers = along ? 0 : (boxes + 399) / 400;
  for (int i = 0; i < boxes; ++i) {
    box_body box{};
    if (along) {
      const auto near = static_cast<float>(i) * 10;
      box = make_box(-20, 20, 5, 15, near, near + 2, 0.82F, 0.35F, 0.16F);
    } else {
      const auto x = static_cast<float>(i % 20) * 2 - 20;
      const auto y = static_cast<float>((i / 20) % 20) * 7.5F;
      const float d = 50 + 340.0F * static_cast<float>(i / 400) / static_cast<float>(layers);
      box = make_box(x, x + 1, y, y + 1, d, d + 1, static_cast<float>(i % 20) / 20,
                   static_cast<float>((i / 20) % 20) / 20, 0.6F);
    }
    put_box_record(bytes, colour_record(box));
    if (bytes.size() > (std::size_t{1} << 20U)) {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      bytes.clear();
    }
  }
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return out ? 0 : 1;
}
