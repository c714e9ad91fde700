// How alike the pictures of the shipped levels are, drawn in runs (draw_boxes, as the game draws
// them) and a corner at a time (draw_quad, one call per colour, texture coordinate and corner, as
// the game drew them before runs), and how well each way repeats its own picture. Run it in a
// virtual X server: bench/picture_alike.sh. For each level it stands the eye at POSITIONS
// distances spread evenly from the start to the far end (height 0 and 10 each), draws each way
// ROUNDS times at each, and prints one line:
//
//   LEVEL views=V identical=I differ_max=BYTES differ_sum=BYTES runs=SAME/ALL corners=SAME/ALL
//         hash=RUNS/CORNERS
//
// identical: the views whose first picture in runs is the same byte for byte as the first one
// drawn a corner at a time; differ_max, differ_sum: the bytes that differ in the others; runs,
// corners: how many of all the pictures drawn that way equal the first of their view; hash:
// FNV-1a over every view's first picture drawn each way, to compare separate runs of the tool. Each
// view that differs gets a line of its own before it, indented. The lines go to standard error; the
// game's trace lines on standard output are for throwing away.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/box_index.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/view.h"
#include "core/view_cull.h"
#include "format/bytes_hash.h"
#include "level_picture.h"
#include "platform/display.h"

namespace veltrask {
namespace {

using testing::level_picture;
constexpr int side = testing::picture_side;

std::string_view as_text(const std::vector<unsigned char>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The first picture drawn one way, and how many of `rounds` pictures drawn that way equal it.
struct repeated {
  std::vector<unsigned char> first;
  int same = 0;
};

repeated draw_repeatedly(float distance, float height, bool in_runs, int rounds) {
  repeated result;
  for (int round = 0; round < rounds; ++round) {
    std::vector<unsigned char> pixels = level_picture(distance, height, in_runs);
    if (round == 0) {
      result.first = std::move(pixels);
      ++result.same;
    } else {
      result.same += pixels == result.first ? 1 : 0;
    }
  }
  return result;
}

void measure_level(const std::filesystem::path& path, int positions, int rounds) {
  testing::load_level_file(path);
  const float length = level->max_z;
  int views = 0;
  int identical = 0;
  std::size_t differ_max = 0;
  std::size_t differ_sum = 0;
  int runs_same = 0;
  int corners_same = 0;
  std::uint64_t hash = bytes_hash_start;
  std::uint64_t corners_hash = hash;
  for (int position = 0; position < positions; ++position) {
    const float distance = length * static_cast<float>(position) / static_cast<float>(positions);
    for (const float height : {0.0F, 10.0F}) {
      const repeated runs = draw_repeatedly(distance, height, true, rounds);
      const repeated corners = draw_repeatedly(distance, height, false, rounds);
      std::size_t differ = 0;
      for (std::size_t i = 0; i < runs.first.size(); ++i) {
        differ += runs.first[i] != corners.first[i] ? 1 : 0;
      }
      if (differ != 0) {
        std::fprintf(stderr, "  %s at distance %g, height %g: %zu bytes differ\n",
                     path.stem().c_str(), static_cast<double>(distance),
                     static_cast<double>(height), differ);
      }
      ++views;
      identical += differ == 0 ? 1 : 0;
      differ_max = std::max(differ_max, differ);
      differ_sum += differ;
      runs_same += runs.same;
      corners_same += corners.same;
      hash = bytes_hash(as_text(runs.first), hash);
      corners_hash = bytes_hash(as_text(corners.first), corners_hash);
    }
  }
  std::fprintf(stderr,
               "%s views=%d identical=%d differ_max=%zu differ_sum=%zu runs=%d/%d corners=%d/%d "
               "hash=%016llx/%016llx\n",
               path.stem().c_str(), views, identical, differ_max, differ_sum, runs_same,
               views * rounds, corners_same, views * rounds, static_cast<unsigned long long>(hash),
               static_cast<unsigned long long>(corners_hash));
  container_first.reset();
  release_box_index();
  level.reset();
}

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  using namespace veltrask;
  glutInit(&argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: veltrask_picture_alike POSITIONS ROUNDS LEVEL.lvl...\n");
    return 2;
  }
  const int positions = std::atoi(argv[1]);
  const int rounds = std::atoi(argv[2]);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(side, side);
  window = glutCreateWindow("Veltrask3D picture comparison");
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  resize(side, side);
  glutDisplayFunc([] {});
  glutMainLoopEvent();
  glReadBuffer(GL_BACK);
  for (int i = 3; i < argc; ++i)
    measure_level(std::filesystem::absolute(argv[i]), positions, rounds);
  return 0;
}
