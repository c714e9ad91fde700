// A level cut at a distance for practice: what the copy keeps and where it moves it, where its
// flight starts, and at what speed, so that a cut at a speed mark rises at the level's own marks.
#include "format/level_cut.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "format/flight.h"
#include "format/level_format.h"

namespace veltrask {
namespace {

box_body box(float y0, float y1, float d0, float d1) {
  const float x[2] = {-20, 20};
  const float y[2] = {y0, y1};
  const float d[2] = {d0, d1};
  const float rgb[3] = {0.5F, 0.5F, 0.5F};
  return box_from_ranges(x, y, d, rgb);
}

level_record level_of(const std::vector<box_record>& records) {
  level_record level;
  level.signature = true;
  level.start_complete = true;
  level.course = box(-40, 40, 0, 1000);
  level.course_complete = true;
  for (const box_record& record : records) level.records.push_back(record);
  return level;
}

// The boxes wholly behind the cut and the records without a box are left out; the others, and
// the course, move back by the distance and down by the height, bounds and corners alike, the
// textured record with its texture.
TEST(LevelCut, LeavesOutWhatIsBehindAndMovesTheRest) {
  box_record empty;
  empty.header = 0x01;  // neither bit: no box
  const std::vector<box_record> records = {
      colour_record(box(-40, 0, 100, 200)),                 // behind the cut
      colour_record(box(-40, 0, 250, 300)),                 // ends at the cut: behind it
      colour_record(box(10, 40, 280, 320)),                 // across the cut
      empty,                                                //
      texture_record(box(-10, 10, 500, 520), "crate.rgb"),  // ahead
  };
  const level_record cut = cut_level(level_of(records), 300, -15);
  ASSERT_EQ(cut.records.size(), 2U);
  EXPECT_EQ(cut.course.min_z, -300);
  EXPECT_EQ(cut.course.max_z, 700);
  EXPECT_EQ(cut.course.min_y, -25);
  EXPECT_EQ(cut.course.max_y, 55);
  const struct {
    const box_record& original;
    const box_record& moved;
  } pairs[] = {{records[2], cut.records[0]}, {records[4], cut.records[1]}};
  for (const auto& [original, moved] : pairs) {
    EXPECT_EQ(moved.header, original.header);
    EXPECT_EQ(moved.texture_name(), original.texture_name());
    EXPECT_EQ(moved.box.min_z, original.box.min_z - 300);
    EXPECT_EQ(moved.box.max_z, original.box.max_z - 300);
    EXPECT_EQ(moved.box.min_y, original.box.min_y + 15);
    EXPECT_EQ(moved.box.max_y, original.box.max_y + 15);
    for (int face = 0; face < 6; ++face) {
      for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(moved.box.vertex[face][corner][0], original.box.vertex[face][corner][0]);
        EXPECT_EQ(moved.box.vertex[face][corner][1], original.box.vertex[face][corner][1] + 15);
        EXPECT_EQ(moved.box.vertex[face][corner][2], original.box.vertex[face][corner][2] + 300);
      }
    }
  }
  // The copy is a level file the game reads back as it was written.
  const level_record read = parse_level(level_bytes(cut));
  EXPECT_TRUE(read.fault.empty());
  EXPECT_EQ(read.records.size(), 2U);
}

// Where the flight starts when no plan says: the middle of the widest free height at the cut.
TEST(LevelCut, StartsInTheWidestGap) {
  const struct {
    std::vector<box_record> boxes;
    float expected;
  } cases[] = {
      {{}, 0},                                        // the course's middle
      {{colour_record(box(-40, 10, 100, 200))}, 25},  // above a floor
      {{colour_record(box(-40, -20, 100, 200)), colour_record(box(0, 40, 100, 200))}, -10},
      {{colour_record(box(-30, 30, 300, 400))}, 0},  // not at the cut: no matter
      {{colour_record(box(-40, -30, 100, 200)), colour_record(box(20, 40, 100, 200)),
        colour_record(box(-5, 0, 120, 160))},
       -17.5F},  // the wider of two gaps: -30 to -5, not 0 to 20
  };
  for (const auto& c : cases) {
    EXPECT_EQ(widest_gap(level_of(c.boxes), 150), c.expected);
  }
}

// The forward speed of the level's flight at each distance, flown from the start at `speed`.
float speed_at(float distance, float speed) {
  flight_state state;
  state.forward_speed = speed;
  while (state.distance < distance) state = flight_step(state, false);
  return state.forward_speed;
}

// A copy started at the speed the level has past the cut flies at the level's own speed
// between the marks that follow; a cut at a mark keeps every mark.
TEST(LevelCut, StartsAtTheSpeedTheLevelHasThere) {
  for (const float start : {1.0F, 2.0F, 3.5F}) {
    for (const float from : {350.0F, 700.0F, 1400.0F}) {
      const float copy_speed = speed_past(from, start);
      EXPECT_GT(copy_speed, start);
      for (int k = 0; k < 6; ++k) {
        const float beyond = speed_mark_step / 2 + speed_mark_step * static_cast<float>(k);
        EXPECT_EQ(speed_at(beyond, copy_speed), speed_at(from + beyond, start))
            << "from " << from << " at speed " << start << ", " << beyond << " on";
      }
    }
  }
  EXPECT_EQ(speed_past(100, 2), 2);
  EXPECT_EQ(speed_past(1e30F, 2), speed_past(1e30F, 2));  // ends where the floats stop
}

}  // namespace
}  // namespace veltrask
