// The box index finds the boxes around the camera: the collision test through it gives the same
// crashes, trace lines and order as a walk over the whole box list.
#include "core/box_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/traces.h"
#include "level_files.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

constexpr float inf = std::numeric_limits<float>::infinity();
const float nan = std::numeric_limits<float>::quiet_NaN();

struct bounds {
  float min_y;
  float max_y;
  float min_z;
  float max_z;
};

// A box list as the loader leaves it: an all-zero head, then the boxes in order.
void set_box_list(const std::vector<bounds>& boxes) {
  container_first = std::make_unique<quad_container_t>();
  quad_container_t* tail = container_first.get();
  for (const bounds& b : boxes) {
    tail->next = std::make_unique<quad_container_t>();
    tail = tail->next.get();
    tail->min_y = b.min_y;
    tail->max_y = b.max_y;
    tail->min_z = b.min_z;
    tail->max_z = b.max_z;
  }
}

bool holds_camera(const quad_container_t& box) {
  return box.min_z < camera.z && camera.z < box.max_z && box.min_y < camera.y &&
         camera.y < box.max_y;
}

// The boxes that crash the camera, by a walk over the whole list.
std::vector<const quad_container_t*> hit_by_walk() {
  std::vector<const quad_container_t*> hit;
  for (const quad_container_t* box = container_first.get(); box; box = box->next.get()) {
    if (holds_camera(*box)) hit.push_back(box);
  }
  return hit;
}

// The same through the index.
std::vector<const quad_container_t*> hit_by_index() {
  std::vector<const quad_container_t*> hit;
  for (const quad_container_t* box : boxes_in_reach(camera.z)) {
    if (holds_camera(*box)) hit.push_back(box);
  }
  return hit;
}

// Every distance worth trying against a list: each bound, the floats next to it, points between
// bounds, and the odd values.
std::vector<float> probe_distances(const std::vector<bounds>& boxes) {
  std::vector<float> z = {0, -0.0F, 1, -1, 1e6F, -1e6F, inf, -inf, nan, 0.5F};
  for (const bounds& b : boxes) {
    for (const float v : {b.min_z, b.max_z}) {
      z.push_back(v);
      z.push_back(std::nextafter(v, inf));
      z.push_back(std::nextafter(v, -inf));
    }
    z.push_back(b.min_z / 2 + b.max_z / 2);
  }
  return z;
}

struct index_case {
  const char* name;
  std::vector<bounds> boxes;
  float camera_y;
};

std::ostream& operator<<(std::ostream& out, const index_case& c) {
  return out << c.name;
}

class IndexedCollision : public ::testing::TestWithParam<index_case> {};

TEST_P(IndexedCollision, FindsWhatTheWholeListWalkFinds) {
  const index_case& c = GetParam();
  set_box_list(c.boxes);
  build_box_index();
  camera.y = c.camera_y;
  for (const float z : probe_distances(c.boxes)) {
    camera.z = z;
    EXPECT_EQ(hit_by_index(), hit_by_walk()) << "at distance " << z;
  }
}

const float f1 = 1.0F;
const float f1_next = std::nextafter(1.0F, 2.0F);

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexedCollision,
    ::testing::Values(
        index_case{"empty list", {}, 0}, index_case{"one box", {{-5, 5, 10, 20}}, 0},
        index_case{"overlapping boxes", {{-5, 5, 10, 30}, {-5, 5, 20, 40}, {-5, 5, 25, 26}}, 0},
        index_case{"a box over the whole course among short ones",
                   {{-5, 5, 50, 60}, {-5, 5, -inf, inf}, {-5, 5, 0, 1000}, {-5, 5, 70, 80}},
                   0},
        index_case{"equal bounds, several alike",
                   {{-5, 5, 10, 10}, {-5, 5, 10, 20}, {-5, 5, 10, 20}, {-5, 5, 20, 20}},
                   0},
        index_case{"NaN bounds",
                   {{-5, 5, nan, 20}, {-5, 5, 10, nan}, {nan, 5, 10, 20}, {-5, 5, 10, 20}},
                   0},
        index_case{"zero-size and reversed boxes",
                   {{0, 0, 0, 0}, {-5, 5, 20, 10}, {-5, 5, f1, f1_next}, {-5, 5, 0, 5}},
                   0},
        index_case{
            "infinite and huge bounds",
            {{-5, 5, inf, inf}, {-5, 5, -inf, -inf}, {-5, 5, -3e38F, 3e38F}, {-5, 5, 1e30F, inf}},
            0},
        index_case{"camera on a height bound", {{0, 5, 10, 20}, {-5, 0, 10, 20}}, 0}),
    [](const ::testing::TestParamInfo<index_case>& info) {
      std::string name;
      for (const char* c = info.param.name; *c; ++c) name += std::isalnum(*c) ? *c : '_';
      return name;
    });

// Many boxes with bounds from a small set of values, so that equal, nested, touching and
// reversed bounds all come up, against every distance near those values.
TEST(BoxIndex, ManyBoxesGiveWhatTheWalkGives) {
  std::srand(7);
  std::vector<bounds> boxes;
  for (int i = 0; i < 3000; ++i) {
    const auto pick = [] { return static_cast<float>(std::rand() % 200) * 0.5F; };
    const float a = pick();
    const float length = std::rand() % 10 == 0 ? pick() * 10 : pick() / 8;
    boxes.push_back({-5, 5, a, std::rand() % 50 == 0 ? a - length : a + length});
  }
  set_box_list(boxes);
  build_box_index();
  camera.y = 0;
  for (int quarter = -8; quarter < 4400; ++quarter) {
    camera.z = static_cast<float>(quarter) / 4;
    ASSERT_EQ(hit_by_index(), hit_by_walk()) << "at distance " << camera.z;
  }
}

// The boxes drawn from the index: every box whose corners' z reach into [back, front], in list
// order, for windows that start, end and lie on corner values, over lists small enough to be one
// leaf of the index and large enough to be many.
TEST(BoxIndex, SpansGiveWhatTheWalkGives) {
  std::srand(11);
  for (const int count : {5, 40, 2000}) {
    container_first = std::make_unique<quad_container_t>();
    quad_container_t* tail = container_first.get();
    for (int i = 0; i < count; ++i) {
      tail->next = std::make_unique<quad_container_t>();
      tail = tail->next.get();
      const auto a = static_cast<float>(std::rand() % 400) * 0.5F;
      const float b = std::rand() % 10 == 0 ? a - 150 : a - static_cast<float>(std::rand() % 8);
      for (auto& face : tail->vertex) {
        for (int corner = 0; corner < 4; ++corner) face[corner][Z] = corner % 2 == 0 ? a : b;
      }
    }
    build_box_index();
    for (int quarter = -40; quarter < 840; quarter += 3) {
      const float back = static_cast<float>(quarter) / 4 - 60;
      for (const float depth : {0.0F, 0.5F, 7.0F, 60.0F}) {
        const float front = back + depth;
        std::vector<const quad_container_t*> walk;
        for (const quad_container_t* box = container_first.get(); box; box = box->next.get()) {
          const float low = std::min(box->vertex[0][0][Z], box->vertex[0][1][Z]);
          const float high = std::max(box->vertex[0][0][Z], box->vertex[0][1][Z]);
          if (low <= front && high >= back) walk.push_back(box);
        }
        ASSERT_EQ(boxes_in_span(back, front), walk)
            << count << " boxes, window " << back << " to " << front;
      }
    }
  }
}

// The index is the loaded level's: loading the next level replaces it, also when the new list's
// head lands where the freed one was, and it goes with the level.
TEST(BoxIndex, BelongsToTheLoadedLevel) {
  testing::temp_dir dir;
  random_level = 0;
  level_file_name = "one.lvl";
  const box_body course = testing::make_box(-50, 50, -50, 50, 0, 1000);
  for (const float near : {10.0F, 30.0F, 50.0F}) {
    SCOPED_TRACE(::testing::Message() << "box from " << near);
    testing::write_file(
        "one.lvl",
        level_bytes(course, {colour_record(testing::make_box(-5, 5, -5, 5, near, near + 10))}));
    container_first.reset();
    level.reset();
    release_box_index();
    ::testing::internal::CaptureStdout();
    loadlevel();
    ::testing::internal::GetCapturedStdout();
    camera = {0, 0, near + 5};
    EXPECT_EQ(hit_by_index().size(), 1U);
    EXPECT_EQ(hit_by_index(), hit_by_walk());
    camera.z = near - 15;
    EXPECT_TRUE(hit_by_index().empty());
  }
  release_box_index();
  container_first.reset();
  EXPECT_TRUE(boxes_in_reach(55).empty());
  EXPECT_TRUE(boxes_in_span(-1e9F, 1e9F).empty());
}

// The tick's collision test through the index: one crash and one trace line per box that holds
// the camera, then the course's own tests, as the walk over the list gives them; the lines go
// into the tick's report.
TEST(BoxIndex, CollisionTestTracesEveryHitInListOrder) {
  testing::temp_dir dir;
  level_file_name = "one.lvl";
  level = std::make_unique<quad_container_t>();
  level->min_y = -10;
  level->max_y = 10;
  level->max_z = 100;
  set_box_list({{-5, 5, 10, 30},
                {-5, 5, 40, 50},
                {-5, 5, 20, 45},
                {0, 5, 20, 45},
                {-5, 5, 25, 26},
                {-5, 5, 22, 22}});
  build_box_index();
  const std::string box_line = "[D] Crashed on ispartof(container, camera).\n";
  for (const float z : {5.0F, 25.0F, 25.5F, 42.0F, 45.0F, 150.0F}) {
    reset_game_state();
    camera = {0, 0, z};
    _pause_ = 0;
    std::string expected;
    for (std::size_t i = 0; i < hit_by_walk().size(); ++i) expected += box_line;
    if (z > level->max_z) {
      expected += "[D] 'Crashed' (you won)\n[D] camera.z = " + std::to_string(z) +
                  ", level->max_z = 100.000000.\n";
    }
    tick_report report;
    test_level_collisions(report);
    EXPECT_EQ(end_lines(report), expected) << "at distance " << z;
    EXPECT_EQ(report.crashed, !hit_by_walk().empty()) << "at distance " << z;
    EXPECT_EQ(gover, hit_by_walk().empty() ? 0 : 1) << "at distance " << z;
    EXPECT_EQ(_pause_, expected.empty() ? 0 : 1) << "at distance " << z;
  }
}

}  // namespace
}  // namespace veltrask
