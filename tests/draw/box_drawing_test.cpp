// The boxes of a level file drawn in runs (draw_boxes) give the picture, pixel for pixel, that
// drawing each box on its own with one OpenGL call per corner gives: every shipped level seen
// from several distances, and dense views where boxes overlap, share faces (drawn in list order,
// the first one drawn keeps a tie) and change between colours and textures. Runs in a real window
// (run_in_window.py starts a virtual X server for it).
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/box_index.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/view.h"
#include "core/view_cull.h"
#include "format/level_format.h"
#include "level_picture.h"
#include "platform/display.h"

namespace veltrask {
namespace {

using testing::level_picture;
using testing::load_level_file;
constexpr int side = testing::picture_side;
std::filesystem::path shipped_levels;  // the built levels' folder, from the command line

// Pixels that are not black: a picture of nothing proves nothing.
std::size_t lit(const std::vector<unsigned char>& pixels) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    if (pixels[i] != 0 || pixels[i + 1] != 0 || pixels[i + 2] != 0) ++count;
  }
  return count;
}

// How alike two pictures must be: byte for byte, or but for rounding. OpenGL may split a quad into
// triangles along either diagonal, and llvmpipe picks one per draw call (by whether the call holds
// anything to clip; calls made a corner at a time end where the driver's own buffer fills), so
// that the same corners drawn in runs and a corner at a time may be split differently (the runs
// repeat their own picture; a corner at a time repeats it all but now and then:
// bench/picture_alike.sh). Colours and texture coordinates that are the same function over a face
// either way then round differently here and there, by one step in a channel (over whole rows of a
// face seen edge on, in a shipped level), and a pixel on an edge shared by two faces may go to the
// other face: a few hundred bytes off by more than a step in a dense view, where a fault in
// corners, colours, texture coordinates or order changes tens of thousands by far more.
enum class alike { exactly, but_rounding };

void expect_same_pictures(float distance, float height, alike how = alike::exactly) {
  SCOPED_TRACE(::testing::Message() << "distance " << distance << ", height " << height);
  const std::vector<unsigned char> by_corners = level_picture(distance, height, false);
  const std::vector<unsigned char> in_runs = level_picture(distance, height, true);
  EXPECT_GT(lit(by_corners), 0U);
  // Bytes that differ; but for rounding, those that differ by more than a step.
  const int step = how == alike::exactly ? 0 : 1;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < by_corners.size(); ++i) {
    differ += std::abs(by_corners[i] - in_runs[i]) > step;
  }
  EXPECT_LE(differ, how == alike::exactly ? 0 : by_corners.size() / 1000) << "bytes that differ";
}

class ShippedLevel : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedLevel, LooksTheSameDrawnInRuns) {
  const std::filesystem::path path = shipped_levels / (std::string(GetParam()) + ".lvl");
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  load_level_file(path);
  const float length = level->max_z;
  for (const float share : {0.0F, 0.1F, 0.3F, 0.5F, 0.7F, 0.9F}) {
    expect_same_pictures(length * share, 0, alike::but_rounding);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel,
                         ::testing::Values("runway", "rafters", "hills", "ledges", "easy", "arches",
                                           "doors", "locks", "terraces", "quarry", "canyon",
                                           "gates", "hall", "funnel", "caves", "marks", "stairs",
                                           "gauntlet", "mirage"));

// A 256 x 256 texture of stripes in `rgb`'s colour.
void write_texture(const std::string& name, unsigned char r, unsigned char g, unsigned char b) {
  std::string bytes;
  for (int row = 0; row < 256; ++row) {
    for (int column = 0; column < 256; ++column) {
      const bool stripe = (row / 16 + column / 16) % 2 == 0;
      bytes += static_cast<char>(stripe ? r : 255 - r);
      bytes += static_cast<char>(stripe ? g : 255 - g);
      bytes += static_cast<char>(stripe ? b : 255 - b);
    }
  }
  std::ofstream(name, std::ios::binary) << bytes;
}

// Thousands of boxes in view at once: rows of small boxes, some twins of the box before them in
// another colour (equal depths: the first drawn must keep the pixel), corners coloured one by one
// (as a function of where they are), and with `textures` every eleventh box textured, with one of
// two textures.
void expect_dense_view_alike(bool textures) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("veltrask-draw-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  write_texture("a.rgb", 200, 40, 40);
  write_texture("b.rgb", 40, 200, 90);
  std::srand(5);
  std::vector<box_record> records;
  for (int i = 0; i < 6000; ++i) {
    const float x = static_cast<float>(i % 40) - 20;
    const float y = static_cast<float>((i / 40) % 30) - 15;
    // NOLINTNEXTLINE(bugprone-integer-division): the layer, a whole number on purpose
    const float d = 20 + static_cast<float>(i / 1200) * 30 + static_cast<float>(i % 7);
    const float xs[2] = {x, x + 0.8F};
    const float ys[2] = {y, y + 0.8F};
    const float ds[2] = {d, d + 0.5F + static_cast<float>(i % 3)};
    const float rgb[3] = {static_cast<float>(std::rand() % 256) / 255, 0, 0};
    box_body box = box_from_ranges(xs, ys, ds, rgb);
    for (int face = 0; face < 6; ++face) {
      for (int corner = 0; corner < 4; ++corner) {
        const float(&at)[3] = box.vertex[face][corner];
        box.color[face][corner][1] = (at[X] + 20) / 41;
        box.color[face][corner][2] = (at[Y] + 15) / 31 + at[Z] / 2000;
      }
    }
    if (textures && i % 11 == 5) {
      records.push_back(texture_record(box, i % 2 == 0 ? "a.rgb" : "b.rgb"));
    } else {
      records.push_back(colour_record(box));
    }
    if (i % 5 == 0) {
      const float twin[3] = {0, 0, 1};
      records.push_back(colour_record(box_from_ranges(xs, ys, ds, twin)));
    }
  }
  const float xs[2] = {-30, 30};
  const float ys[2] = {-30, 30};
  const float ds[2] = {0, 400};
  const float grey[3] = {0.2F, 0.2F, 0.2F};
  const float start[3] = {0, 0, 0};
  std::ofstream("dense.lvl", std::ios::binary)
      << level_bytes(box_from_ranges(xs, ys, ds, grey), records, start);
  load_level_file(dir / "dense.lvl");
  ASSERT_GT(boxes_in_sight(0).size(), 5000U);
  for (const float distance : {0.0F, 35.0F, 80.0F}) {
    for (const float height : {0.0F, 7.5F}) {
      expect_same_pictures(distance, height, alike::but_rounding);
    }
  }
  std::filesystem::current_path("/");
  std::filesystem::remove_all(dir);
}

TEST(DenseView, LooksTheSameDrawnInRuns) {
  expect_dense_view_alike(false);
}

TEST(DenseView, WithTexturesLooksTheSameButForRounding) {
  expect_dense_view_alike(true);
}

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: box_drawing_test LEVELS_FOLDER\n");
    return 2;
  }
  veltrask::shipped_levels = std::filesystem::absolute(argv[1]);
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(veltrask::side, veltrask::side);
  veltrask::window = glutCreateWindow("Veltrask3D drawing test");
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  veltrask::resize(veltrask::side, veltrask::side);
  glutDisplayFunc([] {});
  glutMainLoopEvent();
  glReadBuffer(GL_BACK);
  return RUN_ALL_TESTS();
}
