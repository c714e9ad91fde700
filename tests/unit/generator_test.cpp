// The endless tunnel: the initial 50 frames, the frames appended while flying, and what a fixed
// seed makes of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/loadlevel.h"
#include "core/main.h"
#include "hang_guard.h"
#include "quiet_stdout.h"
#include "tunnel_frames.h"

namespace veltrask {
namespace {

// A frame's geometry, kept after the frame itself has been released behind the camera.
struct frame_copy {
  float vertex[4][4][3];
  float color[3];
  bool has_bar;
  float bar[4][3];

  bool operator==(const frame_copy&) const = default;
};

frame_copy copy_of(const level_struct& frame) {
  frame_copy copy{};
  for (int face = 0; face < 4; ++face)
    for (int corner = 0; corner < 4; ++corner)
      for (int k = 0; k < 3; ++k) copy.vertex[face][corner][k] = frame.vertex[face][corner][k];
  for (int k = 0; k < 3; ++k) copy.color[k] = frame.color[k];
  copy.has_bar = frame.obstacle != nullptr;
  if (copy.has_bar)
    for (int corner = 0; corner < 4; ++corner)
      for (int k = 0; k < 3; ++k) copy.bar[corner][k] = frame.obstacle[corner][k];
  return copy;
}

using testing::tunnel_frames;

std::vector<frame_copy> tunnel_copy() {
  std::vector<frame_copy> copies;
  for (const level_struct* frame : tunnel_frames()) copies.push_back(copy_of(*frame));
  return copies;
}

// The frames that the last call appended, added to `history`.
void add_newest(std::vector<frame_copy>& history, unsigned int appended) {
  const std::vector<frame_copy> now = tunnel_copy();
  history.insert(history.end(), now.end() - appended, now.end());
}

void expect_corner(const float (&corner)[3], float x, float y, float z) {
  EXPECT_EQ(corner[X], x);
  EXPECT_EQ(corner[Y], y);
  EXPECT_EQ(corner[Z], z);
}

void expect_same_corner(const float (&actual)[3], const float (&expected)[3]) {
  expect_corner(actual, expected[X], expected[Y], expected[Z]);
}

// Checks a run of consecutive frames: `first_index` is the position of frames[0] in the whole
// game's tunnel (0 = the very first frame). `exact_z` is false where distances are beyond the
// precision of a float and frame depths can no longer be 10.
void expect_well_formed(const std::vector<frame_copy>& frames, unsigned long first_index,
                        bool exact_z = true) {
  std::optional<float> previous_bar_z;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << first_index + i);
    const frame_copy& frame = frames[i];
    const auto& floor = frame.vertex[0];
    const float near_y = floor[0][Y];
    const float far_y = floor[3][Y];
    const float near_z = floor[0][Z];
    const float far_z = floor[3][Z];

    const bool yellow = (first_index + i) % 2 == 0;
    EXPECT_EQ(frame.color[0], yellow ? 1.0F : 0.0F);
    EXPECT_EQ(frame.color[1], 1.0F);
    EXPECT_EQ(frame.color[2], 0.0F);

    expect_corner(floor[0], 20, near_y, near_z);
    expect_corner(floor[1], -20, near_y, near_z);
    expect_corner(floor[2], -20, far_y, far_z);
    expect_corner(floor[3], 20, far_y, far_z);
    if (exact_z) {
      EXPECT_EQ(far_z, near_z - 10);
    }
    const float sink = near_y - far_y;
    EXPECT_TRUE(sink == 0 || sink == 1 || sink == 2) << "sinks by " << sink;

    if (i > 0) {
      expect_same_corner(floor[0], frames[i - 1].vertex[0][3]);
      expect_same_corner(floor[1], frames[i - 1].vertex[0][2]);
    }

    // Left wall, ceiling and right wall stand on the floor, 60 high.
    const auto& left = frame.vertex[1];
    expect_corner(left[0], -20, near_y, near_z);
    expect_corner(left[1], -20, near_y + 60, near_z);
    expect_corner(left[2], -20, far_y + 60, far_z);
    expect_corner(left[3], -20, far_y, far_z);
    for (int k = 0; k < 4; ++k) {
      expect_corner(frame.vertex[2][k], floor[k][X], floor[k][Y] + 60, floor[k][Z]);
      expect_corner(frame.vertex[3][k], 20, left[k][Y], left[k][Z]);
    }

    if (first_index + i == 0) {
      EXPECT_FALSE(frame.has_bar) << "the first frame never has a bar";
    }
    if (!frame.has_bar) continue;
    // A 16-high bar across the full width, in the plane of the far edge.
    const float bottom = frame.bar[0][Y];
    expect_corner(frame.bar[0], 20, bottom, far_z);
    expect_corner(frame.bar[1], -20, bottom, far_z);
    expect_corner(frame.bar[2], -20, bottom + 16, far_z);
    expect_corner(frame.bar[3], 20, bottom + 16, far_z);
    const float above_floor = bottom - near_y;
    EXPECT_GE(above_floor, 0);
    EXPECT_LE(above_floor, 58);
    EXPECT_EQ(above_floor, static_cast<float>(static_cast<int>(above_floor)));

    if (exact_z) {
      // Each bar places the next 150 to 399 units beyond its far edge; the next bar is on the
      // first frame whose far edge reaches that mark, so 150 to 400 units further on.
      const float start = previous_bar_z.value_or(first_index == 0 ? 0.0F : far_z);
      if (previous_bar_z || first_index == 0) {
        EXPECT_GE(start - far_z, 150);
        EXPECT_LE(start - far_z, 400);
      }
      previous_bar_z = far_z;
    }
  }
}

class InitialTunnel : public ::testing::TestWithParam<unsigned int> {};

TEST_P(InitialTunnel, HoldsFiftyWellFormedFramesFromTheStart) {
  std::srand(GetParam());
  generate_level();

  const std::vector<frame_copy> frames = tunnel_copy();
  ASSERT_EQ(frames.size(), 50U);
  EXPECT_EQ(frames.front().vertex[0][0][Y], -10);
  EXPECT_EQ(frames.front().vertex[0][0][Z], 0);
  EXPECT_EQ(frames.back().vertex[0][3][Z], -500);
  expect_well_formed(frames, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, InitialTunnel, ::testing::Values(1U, 2U, 3U, 42U, 2024U, 65535U));

// The tunnel that seed 77 makes, built in the appends below: the far height of each frame's
// floor, and the frames with a bar with the height of the bar's lower edge. Taken once from the
// generator (srand(77), generate_level, then the appends) with glibc's `rand`, and checked then
// against the generator's order of draws: per frame the bar's two values when it gets one, one
// dropped value, then the sink of 0 to 2.
constexpr int seed_77_far_y[] = {
    -12,  -13,  -13,  -14,  -14,  -16,  -18,  -19,  -19,  -21,  -23,  -24,  -24,  -26,  -26,
    -28,  -30,  -31,  -33,  -33,  -34,  -35,  -37,  -38,  -40,  -42,  -42,  -44,  -45,  -47,
    -49,  -50,  -50,  -52,  -52,  -54,  -56,  -56,  -58,  -59,  -60,  -60,  -61,  -61,  -61,
    -62,  -63,  -65,  -65,  -65,  -65,  -66,  -66,  -66,  -67,  -69,  -69,  -70,  -72,  -74,
    -76,  -78,  -79,  -79,  -80,  -81,  -81,  -83,  -84,  -86,  -86,  -88,  -90,  -92,  -94,
    -95,  -95,  -96,  -98,  -98,  -100, -102, -104, -104, -105, -105, -105, -107, -108, -109,
    -110, -111, -111, -112, -113, -113, -113, -113, -113, -113, -114, -116, -116, -117, -118,
    -118, -118, -118, -118, -119, -119, -119, -121, -121, -123, -124, -126, -127, -127, -127};
const std::map<std::size_t, float> seed_77_bars = {{37, -31}, {67, -29}, {99, -79}, {119, -82}};

TEST(Generator, AFixedSeedGivesTheSameFloorAndBarsAcrossAppends) {
  std::srand(77);
  generate_level();
  std::vector<frame_copy> history = tunnel_copy();
  for (unsigned int j : {1U, 4U, 13U, 50U, 2U}) {
    generate_level_frames(j);
    add_newest(history, j);
  }

  ASSERT_EQ(history.size(), std::size(seed_77_far_y));
  for (std::size_t i = 0; i < history.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "frame " << i);
    EXPECT_EQ(history[i].vertex[0][3][Y], static_cast<float>(seed_77_far_y[i]));
    const auto bar = seed_77_bars.find(i);
    ASSERT_EQ(history[i].has_bar, bar != seed_77_bars.end());
    if (history[i].has_bar) {
      EXPECT_EQ(history[i].bar[0][Y], bar->second);
    }
  }
}

// The generator keeps nothing from one tunnel to the next: the same seed, the same tunnel.
TEST(Generator, ASecondTunnelFromTheSameSeedIsTheSame) {
  std::srand(5);
  generate_level();
  generate_level_frames(7);
  const std::vector<frame_copy> first = tunnel_copy();
  std::srand(5);
  generate_level();
  generate_level_frames(7);
  const std::vector<frame_copy> second = tunnel_copy();
  EXPECT_TRUE(first == second);
}

TEST(Generator, AppendsContinueTheTunnelAndReleaseAsManyAtItsHead) {
  std::srand(5);
  generate_level();
  std::vector<frame_copy> history = tunnel_copy();

  for (unsigned int j : {1U, 2U, 9U, 50U, 1U, 37U}) {
    SCOPED_TRACE(::testing::Message() << "appending " << j);
    const std::vector<const level_struct*> before = tunnel_frames();
    generate_level_frames(j);
    const std::vector<const level_struct*> after = tunnel_frames();
    ASSERT_EQ(after.size(), 50U);
    // The frames still ahead are the same records, now at the head.
    if (j < 50) {
      for (std::size_t i = 0; i + j < 50; ++i) EXPECT_EQ(after[i], before[i + j]);
    }
    add_newest(history, j);
  }
  // Colours keep alternating, the floor stays continuous and bars keep their spacing over every
  // append, as if the tunnel had been built in one piece.
  expect_well_formed(history, 0);
}

TEST(Generator, AppendingNoFramesChangesNothing) {
  std::srand(9);
  generate_level();
  const std::vector<const level_struct*> frames = tunnel_frames();
  const std::vector<frame_copy> copies = tunnel_copy();

  std::srand(1234);
  generate_level_frames(0);
  const int next_draw = std::rand();

  EXPECT_EQ(tunnel_frames(), frames);
  const std::vector<frame_copy> after = tunnel_copy();
  ASSERT_EQ(after.size(), copies.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_TRUE(after[i] == copies[i]) << "frame " << i;
  std::srand(1234);
  EXPECT_EQ(next_draw, std::rand()) << "no random value may be drawn";
}

// What a call appending `j` frames leaves: its trace lines, the tunnel and the next random value.
struct append_result {
  std::vector<std::string> trace;
  std::vector<frame_copy> tunnel;
  int next_draw;
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find('\n', from);
    const std::size_t next = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(from, next - from));
    from = next;
  }
  return lines;
}

// Appends the frames of each tick in `ticks` to a new tunnel from `seed`: with one call per tick,
// or (`literally`) one frame at a time, each appended behind the last and released at the head,
// with the count of frames traced once after the tick's last.
append_result append_ticks(unsigned int seed, const std::vector<unsigned int>& ticks,
                           bool literally) {
  std::srand(seed);
  {
    const testing::quiet_stdout quiet;
    generate_level();
  }
  append_result result;
  for (const unsigned int j : ticks) {
    ::testing::internal::CaptureStdout();
    if (literally) {
      for (unsigned int round = 0; round < j; ++round) generate_level_frames(1);
    } else {
      generate_level_frames(j);
    }
    for (std::string& line : lines_of(::testing::internal::GetCapturedStdout())) {
      if (!literally || line.find("how_many_level_frames") == std::string::npos) {
        result.trace.push_back(std::move(line));
      }
    }
    if (literally) {
      ::testing::internal::CaptureStdout();
      generate_level_frames(0);
      result.trace.push_back(::testing::internal::GetCapturedStdout());
    }
  }
  result.tunnel = tunnel_copy();
  result.next_draw = std::rand();
  return result;
}

void expect_same_appends(const append_result& made, const append_result& literal) {
  EXPECT_EQ(made.trace, literal.trace);
  ASSERT_EQ(made.tunnel.size(), literal.tunnel.size());
  for (std::size_t i = 0; i < made.tunnel.size(); ++i) {
    EXPECT_TRUE(made.tunnel[i] == literal.tunnel[i]) << "frame " << i;
  }
  EXPECT_EQ(made.next_draw, literal.next_draw);
}

// The frames due in each of `count` ticks of a flight started at `speed`, counted as the tick
// counts them: the speed rises by 0.5 at each 350-unit mark passed (once a tick at most), and a
// frame is due for every 10 units of truncated distance, the mark kept in a float.
std::vector<unsigned int> frames_per_tick(float speed, int count) {
  std::vector<unsigned int> ticks;
  float distance = 0;
  float lastz = 0;
  float next_mark = 350;
  for (int tick = 0; tick < count; ++tick) {
    distance = distance + speed;
    if (static_cast<float>(std::abs(static_cast<int>(distance))) > next_mark) {
      next_mark = next_mark + 350;
      speed = static_cast<float>(speed + 0.5);
    }
    unsigned int frames = 0;
    while (std::abs(static_cast<int>(distance)) - std::abs(static_cast<int>(lastz)) > 9) {
      ++frames;
      lastz = lastz - 10;
    }
    ticks.push_back(frames);
  }
  return ticks;
}

class FastTicks : public ::testing::TestWithParam<float> {};

// Above speed 500 a tick asks for more frames than the tunnel holds. Those appended and released
// within the tick are skipped, yet the tunnel, the traces (each bar of a skipped frame is traced)
// and the random values drawn are those of appending every frame, one after another.
TEST_P(FastTicks, SkippedFramesDrawTraceAndSinkAsAppendedOnes) {
  const std::vector<unsigned int> ticks = frames_per_tick(GetParam(), 12);
  const append_result made = append_ticks(7, ticks, false);
  const append_result literal = append_ticks(7, ticks, true);
  expect_same_appends(made, literal);
}

INSTANTIATE_TEST_SUITE_P(Speeds, FastTicks, ::testing::Values(500.0F, 501.0F, 509.9F, 510.0F));

class ManyFramesAtOnce : public ::testing::TestWithParam<unsigned int> {};

// A request for more frames than the tunnel holds (a huge step forward) is answered at once with
// 50 fresh frames, continuing from where the tunnel had reached. Up to where a tick's count of
// frames still moves (2^28 units), the skipped frames sink the floor as appended ones would;
// beyond it the tunnel goes on at the height it had reached.
TEST_P(ManyFramesAtOnce, ReturnQuicklyWithFiftyContinuousFrames) {
  const unsigned int j = GetParam();
  std::srand(11);
  generate_level();
  const float reached_y = tunnel_copy().back().vertex[0][3][Y];

  const testing::hang_guard guard(20);
  {
    const testing::quiet_stdout quiet;
    generate_level_frames(j);
  }

  const std::vector<frame_copy> frames = tunnel_copy();
  ASSERT_EQ(frames.size(), 50U);
  if (10.0 * j > 268435456.0) {
    EXPECT_EQ(frames.front().vertex[0][0][Y], reached_y);
  } else {
    EXPECT_LE(frames.front().vertex[0][0][Y], reached_y);
  }
  // Below 2^24 every distance is still exact in a float.
  const bool exact_z = 10.0 * j + 500 < 16777216.0;
  if (exact_z) {
    EXPECT_EQ(frames.front().vertex[0][0][Z], -10.0F * static_cast<float>(j));
    EXPECT_EQ(frames.back().vertex[0][3][Z], -10.0F * static_cast<float>(j) - 500);
  }
  expect_well_formed(frames, j, exact_z);
}

INSTANTIATE_TEST_SUITE_P(Counts, ManyFramesAtOnce,
                         ::testing::Values(51U, 1000U, 1000001U, 100000000U, 4294967295U));

// A skip as large as one in a tick far along the course: the same as appending one by one.
TEST(ManyFramesAtOnce, AThousandFramesAreThoseAppendedOneByOne) {
  expect_same_appends(append_ticks(3, {1000, 51}, false), append_ticks(3, {1000, 51}, true));
}

}  // namespace
}  // namespace veltrask
