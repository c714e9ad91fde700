// Drawing leaves out the boxes that cannot be seen: over a flight through a level whose boxes lie
// behind, inside and beyond the view, what would be drawn is the whole list in order less the
// boxes whose corners all lie behind the eye or all beyond the far plane.
#include "core/view_cull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "level_files.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "quiet_stdout.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

using testing::make_box;

// How far the picture reaches, scene units in front of the eye.
constexpr float view_depth = 400;
// Corners this close to the eye's plane or the far plane may go either way (the margin).
constexpr float unsure = 3;

box_body with_bounds(box_body box, float d0, float d1, float y0, float y1) {
  box.min_z = d0;
  box.max_z = d1;
  box.min_y = y0;
  box.max_y = y1;
  return box;
}

// What can be seen of `box` from distance `camera_z`, from the depths of its corners alone: a
// box that reaches into the view is seen, one wholly behind the eye or wholly beyond the far plane
// is not; near those planes (within the margin) it may go either way.
enum class seen { surely, surely_not, either };
seen visibility(const box_body& box, float camera_z) {
  float nearest = std::numeric_limits<float>::infinity();
  float farthest = -std::numeric_limits<float>::infinity();
  for (const auto& face : box.vertex) {
    for (const auto& corner : face) {
      const float depth = -corner[Z] - camera_z;  // in front of the eye
      if (std::isnan(depth)) return seen::surely;
      nearest = std::min(nearest, depth);
      farthest = std::max(farthest, depth);
    }
  }
  if (nearest < view_depth - unsure && farthest > unsure) return seen::surely;
  if (farthest < -unsure || nearest > view_depth + unsure) return seen::surely_not;
  return seen::either;
}

std::vector<const quad_container_t*> whole_list() {
  std::vector<const quad_container_t*> all;
  for (const quad_container_t* box = container_first.get(); box; box = box->next.get()) {
    all.push_back(box);
  }
  return all;
}

TEST(ViewCull, DrawsExactlyTheBoxesInViewOverAFlight) {
  testing::temp_dir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  box_body nan_corner = make_box(-5, 5, 30, 40, 3000, 3010);
  nan_corner.vertex[2][1][Z] = nan;
  std::vector<box_record> records = {
      // Behind the start, and far behind it.
      colour_record(make_box(-20, 20, -30, -20, -60, -50)),
      colour_record(make_box(-20, 20, -30, -20, -900, -800)),
      // Along the course, from the start to beyond the view at the start.
      colour_record(make_box(-20, 20, -30, -20, 40, 50)),
      colour_record(make_box(-20, 20, 20, 30, 250, 260)),
      colour_record(make_box(-20, 20, -30, -20, 398, 405)),
      colour_record(make_box(-20, 20, -30, -20, 700, 720)),
      colour_record(make_box(-20, 20, 20, 30, 1200, 1210)),
      // Reaching from behind the start to past the end: seen all the way.
      colour_record(make_box(-30, -25, -30, -20, -100, 3000)),
      // Corners near the start, bounds far away (at 5000, never reached).
      colour_record(with_bounds(make_box(-20, 20, 20, 30, 100, 110), 5000, 5010, -5, 5)),
      // Corners far away (at 5000), bounds along the way above the flight.
      colour_record(with_bounds(make_box(-20, 20, 20, 30, 5000, 5010), 100, 110, 20, 30)),
      // A corner that is not a number: always drawn.
      colour_record(nan_corner),
      // Flat boxes, one exactly at the far plane of the start.
      colour_record(make_box(-20, 20, -30, -20, 400, 400)),
      colour_record(make_box(-20, 20, -30, -20, 0, 0)),
  };
  testing::write_file("cull.lvl",
                      level_bytes(make_box(-60, 60, -100, 100, 0, 2000), records));
  random_level = 0;
  level_file_name = "cull.lvl";
  _pwr_ = 2.0F;
  const testing::quiet_stdout quiet;
  loadlevel();
  reset_game_state();
  _pause_ = 0;

  int ticks = 0;
  int left_out = 0;
  for (; _pause_ == 0 && ticks < 2000; ++ticks) {
    const std::vector<const quad_container_t*> drawn = boxes_in_sight(camera.z);
    std::vector<const quad_container_t*> expected;
    for (const quad_container_t* box : whole_list()) {
      const seen sure = visibility(*box, camera.z);
      if (box_in_sight(*box, camera.z)) {
        expected.push_back(box);
        EXPECT_NE(sure, seen::surely_not) << "a box out of view drawn at distance " << camera.z;
      } else {
        ++left_out;
        EXPECT_NE(sure, seen::surely) << "a box in view left out at distance " << camera.z;
      }
    }
    ASSERT_EQ(drawn, expected) << "at distance " << camera.z;
    spacehold = 1;
    pwr = 0;
    run_tick();
  }
  EXPECT_EQ(gwin, 1) << "the flight did not reach the course end";
  EXPECT_EQ(gover, 0) << "the flight crashed";
  EXPECT_GT(ticks, 300);
  EXPECT_GT(left_out, 5 * ticks) << "hardly anything was left out";
}

TEST(ViewCull, MarginCoversTheViewAtEveryDistance) {
  for (const float camera_z : {0.0F, 2.0F, 1e4F, 1e6F, 1e7F, -500.0F}) {
    const sight_window window = window_at(camera_z);
    // A few rounding steps of the distance on either side, at the least.
    const float step = std::nextafter(std::fabs(camera_z), 1e30F) - std::fabs(camera_z);
    EXPECT_LT(window.back, -camera_z - view_depth - 8 * step) << camera_z;
    EXPECT_GT(window.front, -camera_z + 8 * step) << camera_z;
    // And not much more: the view is 400 units deep.
    EXPECT_LT(window.front - window.back, view_depth + 4 + std::fabs(camera_z) / 1000) << camera_z;
  }
  // No usable window: every box stays drawn.
  box_body box = make_box(-1, 1, -1, 1, 10, 20);
  EXPECT_TRUE(box_in_sight(box, std::numeric_limits<float>::quiet_NaN()));
  EXPECT_TRUE(box_in_sight(box, std::numeric_limits<float>::infinity()));
}

}  // namespace
}  // namespace veltrask
