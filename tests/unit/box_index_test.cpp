// The box index finds the boxes around the camera: the collision test through it gives the same
// crashes, trace lines and order as a walk over the whole box list.
#include "box_index.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine.h"
#include "main.h"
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

// A list put in place by hand after the index was built is indexed before it is used.
TEST(BoxIndex, FollowsAListHeadReplacedSinceItWasBuilt) {
  set_box_list({{-5, 5, 10, 20}});
  build_box_index();
  set_box_list({{-5, 5, 30, 40}, {-5, 5, 35, 36}});
  camera = {0, 0, 35.5F};
  EXPECT_EQ(hit_by_index(), hit_by_walk());
  EXPECT_EQ(hit_by_index().size(), 2U);
}

// The tick's collision test through the index: one crash and one trace line per box that holds
// the camera, then the course's own tests, as the walk over the list gives them.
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
    {
      // A game records its score once, with trace lines of its own: done here, before the checks.
      ::testing::internal::CaptureStdout();
      gameover();
      ::testing::internal::GetCapturedStdout();
      gover = 0;
    }
    _pause_ = 0;
    std::string expected;
    for (std::size_t i = 0; i < hit_by_walk().size(); ++i) expected += box_line;
    if (z > level->max_z) {
      expected += "[D] 'Crashed' (you won)\n[D] camera.z = " + std::to_string(z) +
                  ", level->max_z = 100.000000.\n";
    }
    ::testing::internal::CaptureStdout();
    test_level_collisions();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected) << "at distance " << z;
    EXPECT_EQ(gover, hit_by_walk().empty() ? 0 : 1) << "at distance " << z;
    EXPECT_EQ(_pause_, expected.empty() ? 0 : 1) << "at distance " << z;
  }
}

}  // namespace
}  // namespace veltrask
