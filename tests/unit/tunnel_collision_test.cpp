// Crashes in the endless tunnel: which frame holds the camera, the floor allowance, the ceiling,
// the bars, and the cut of the tunnel behind a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/main.h"
#include "core/traces.h"
#include "temp_dir.h"

// Addresses watched for release: the global operator delete of this program notes when it frees
// one of them, so that a test can tell that the frames cut off by a crash are really freed.
namespace {
constexpr int max_watched = 8;
const void* watched[max_watched];
bool released[max_watched];
int watched_count = 0;

void note_release(const void* address) {
  for (int i = 0; i < watched_count; ++i) {
    if (watched[i] == address) released[i] = true;
  }
}
}  // namespace

// Both allocation functions are replaced and both use malloc; GCC takes the free for a mismatch
// with the library's operator new. Where an optimised build inlines operator new into a caller,
// the malloc shows there, outside this pragma's reach: so it is never inlined.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  note_release(memory);
  std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
  note_release(memory);
  std::free(memory);
}
// The bars' corner tables are arrays; under AddressSanitizer the array forms do not fall back on
// the ones above by themselves.
[[gnu::noinline]] void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete[](void* memory) noexcept {
  operator delete(memory);
}
void operator delete[](void* memory, std::size_t size) noexcept {
  operator delete(memory, size);
}
#pragma GCC diagnostic pop

namespace veltrask {
namespace {

// One 10-unit frame starting at distance `near`, with its floor heights and perhaps a bar.
struct frame_shape {
  float near;
  float near_floor;
  float far_floor;
  std::optional<float> bar_bottom;
};

void set_corner(float (&corner)[3], float x, float y, float z) {
  corner[X] = x;
  corner[Y] = y;
  corner[Z] = z;
}

std::unique_ptr<level_struct> make_frame(const frame_shape& shape) {
  auto frame = std::make_unique<level_struct>();
  const float near_z = -shape.near;
  const float far_z = near_z - 10;
  float(&floor)[4][3] = frame->vertex[0];
  set_corner(floor[0], 20, shape.near_floor, near_z);
  set_corner(floor[1], -20, shape.near_floor, near_z);
  set_corner(floor[2], -20, shape.far_floor, far_z);
  set_corner(floor[3], 20, shape.far_floor, far_z);
  for (int k = 0; k < 4; ++k) {
    set_corner(frame->vertex[2][k], floor[k][X], floor[k][Y] + 60, floor[k][Z]);
  }
  if (shape.bar_bottom) {
    frame->obstacle = std::make_unique<float[][3]>(4);
    const float bottom = *shape.bar_bottom;
    set_corner(frame->obstacle[0], 20, bottom, far_z);
    set_corner(frame->obstacle[1], -20, bottom, far_z);
    set_corner(frame->obstacle[2], -20, bottom + 16, far_z);
    set_corner(frame->obstacle[3], 20, bottom + 16, far_z);
  }
  return frame;
}

// Three frames: a plain one; one with a bar from -2 to 14; one whose floor sinks from -13 to -15,
// with a bar high up.
std::vector<level_struct*> build_tunnel() {
  const frame_shape shapes[] = {
      {0, -10, -12, std::nullopt},
      {10, -12, -13, -2.0F},
      {20, -13, -15, 30.0F},
  };
  std::vector<level_struct*> frames;
  std::unique_ptr<level_struct>* link = &level_first;
  for (const frame_shape& shape : shapes) {
    *link = make_frame(shape);
    frames.push_back(link->get());
    link = &(*link)->next;
  }
  return frames;
}

struct collision_case {
  const char* name;
  float distance;   // camera.z
  float height;     // camera.y
  int crash_frame;  // index of the frame that crashes, or -1
};

void PrintTo(const collision_case& c, std::ostream* out) {
  *out << c.name;
}

class Tunnel : public ::testing::Test {
 protected:
  void SetUp() override {
    level_file_name = "random generated";
    std::strcpy(highscorer, "alice");
    random_level = 1;
    frames_ = build_tunnel();
  }

  testing::temp_dir dir_;
  std::vector<level_struct*> frames_;
};

class TunnelCollision : public Tunnel, public ::testing::WithParamInterface<collision_case> {};

const float just_below_floor = std::nextafter(-13.0F, -100.0F);
const float just_above_ceiling = std::nextafter(50.0F, 100.0F);

const collision_case collision_cases[] = {
    {"InsideTheFirstFrame", 5, 0, -1},
    {"OnTheStartEdgeBelongsToNoFrame", 0, -100, -1},
    {"OnTheEdgeBetweenFramesBelongsToNoFrame", 10, -100, -1},
    {"OnTheFarEndBelongsToNoFrame", 30, -100, -1},
    {"BeyondTheTunnel", 31, -100, -1},
    {"ExactlyThreeBelowTheFloor", 5, -13, -1},
    {"JustBelowTheFloorAllowance", 5, just_below_floor, 0},
    {"ExactlyAtTheCeiling", 5, 50, -1},
    {"JustAboveTheCeiling", 5, just_above_ceiling, 0},
    {"FloorAllowanceFollowsTheNearEdge", 25, -16, -1},
    {"BelowTheNearEdgeAllowanceAboveTheFarOne", 25, -16.5F, 2},
    {"CeilingFollowsTheNearEdge", 25, 46, -1},
    {"UnderTheBar", 15, -3, -1},
    {"ExactlyAtTheBarBottom", 15, -2, -1},
    {"ExactlyAtTheBarTop", 15, 14, -1},
    {"InTheBar", 15, 6, 1},
    {"InTheBarNearTheFrameStart", 10.5F, 6, 1},
    {"AboveTheBar", 15, 20, -1},
    {"InAHighBar", 25, 31, 2},
};

TEST_P(TunnelCollision, CrashesOnlyOutsideTheFramesBounds) {
  const collision_case& c = GetParam();
  camera = {0, c.height, c.distance};

  tick_report report;
  test_tunnel_collisions(report);

  std::vector<const level_struct*> left;
  for (const level_struct* frame = level_first.get(); frame; frame = frame->next.get())
    left.push_back(frame);
  if (c.crash_frame < 0) {
    EXPECT_EQ(gover, 0);
    EXPECT_EQ(_pause_, 0);
    EXPECT_EQ(left.size(), 3U);
    EXPECT_FALSE(report.crashed);
    EXPECT_EQ(end_lines(report), "");
  } else {
    EXPECT_EQ(gover, 1);
    EXPECT_TRUE(report.crashed);
    EXPECT_NE(end_lines(report), "");
    EXPECT_EQ(_pause_, 1);
    // The tunnel ends at the frame of the crash.
    ASSERT_EQ(left.size(), static_cast<std::size_t>(c.crash_frame) + 1);
    EXPECT_EQ(left.back(), frames_[static_cast<std::size_t>(c.crash_frame)]);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TunnelCollision, ::testing::ValuesIn(collision_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Tunnel, ACrashReleasesTheFramesItCutsOff) {
  // The last frame and its bar are cut off by a crash in the first frame.
  watched[watched_count++] = frames_[1];
  watched[watched_count++] = frames_[1]->obstacle.get();
  watched[watched_count++] = frames_[2];
  watched[watched_count++] = frames_[2]->obstacle.get();
  camera = {0, -50, 5};

  tick_report report;
  test_tunnel_collisions(report);

  EXPECT_EQ(gover, 1);
  for (int i = 0; i < watched_count; ++i) EXPECT_TRUE(released[i]) << "watched record " << i;
  EXPECT_EQ(level_first.get(), frames_[0]);
  EXPECT_EQ(level_first->next, nullptr);
}

// The crash is reported, not acted on: the table is the caller's to write.
TEST_F(Tunnel, GameOverPausesTheGameAndReportsTheCrash) {
  camera = {0, 0, 40};
  _pwr_ = 2.5F;
  _pause_ = 0;

  tick_report report;
  gameover(report);

  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(gover, 1);
  EXPECT_EQ(gwin, 0);
  EXPECT_TRUE(report.crashed);
  EXPECT_FALSE(report.won);
  EXPECT_EQ(ghigh, 0);
  EXPECT_FALSE(std::filesystem::exists("random generated.hgh"));
}

}  // namespace
}  // namespace veltrask
