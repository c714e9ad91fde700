// One tick of the endless tunnel: the pause, gravity and the climb, the speed rises, where the eye
// looks, frame streaming and the score text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/traces.h"
#include "fake_view.h"
#include "hang_guard.h"
#include "shell/shell.h"
#include "temp_dir.h"
#include "tunnel_frames.h"
#include "tunnel_pilot.h"

namespace veltrask {
namespace {

using testing::tunnel_frames;

// A tunnel game right after start-up, then unpaused; crashes write their table into a fresh
// folder.
class Tick : public ::testing::Test {
 protected:
  void SetUp() override {
    random_level = 1;
    level_file_name = "random generated";
    std::strcpy(highscorer, "alice");
    std::srand(3);
    generate_level();
    reset_game_state();
    _pause_ = 0;
  }

  // Runs `ticks` ticks without touching the floor, the ceiling or a bar: before each tick the
  // camera is put 1 below the near floor of the frame it is about to enter, which is inside the
  // 3-unit floor allowance and below any bar. Climbing and gravity are switched off.
  void fly_safely(int ticks) {
    pwr = 0;
    spacehold = 1;
    for (int i = 0; i < ticks; ++i) {
      const float next_scene_z = -(camera.z + _pwr_);
      for (const level_struct* frame : tunnel_frames()) {
        if (next_scene_z < frame->vertex[0][0][Z] && next_scene_z > frame->vertex[0][3][Z]) {
          camera.y = frame->vertex[0][0][Y] - 1;
        }
      }
      run_tick();
      ASSERT_EQ(gover, 0) << "crashed in tick " << i + 1;
    }
  }

  testing::temp_dir dir_;
};

TEST_F(Tick, DoesNothingWhilePaused) {
  _pause_ = 1;
  pwr = -1.5F;
  camera = {0, 4, 12};
  const level_struct* head = level_first.get();

  run_tick();

  EXPECT_EQ(testing::ticks_waited, 0);
  EXPECT_EQ(testing::view_calls.displays, 0);
  EXPECT_EQ(testing::view_calls.eye_placements, 0);
  EXPECT_EQ(camera.y, 4);
  EXPECT_EQ(camera.z, 12);
  EXPECT_EQ(pwr, -1.5F);
  EXPECT_STREQ(score, "");
  EXPECT_EQ(level_first.get(), head);
}

// Each tick moves by the speeds, then gravity lowers the vertical speed by 0.2 (a double constant,
// rounded back to float). The eye stands where the camera was before the move.
TEST_F(Tick, GravityPullsTheCameraDownFasterEachTick) {
  const struct {
    float height;          // camera.y after the tick
    float vertical_speed;  // pwr after the tick
  } ticks[] = {
      {0x0p+0F, -0x1.99999ap-3F},
      {-0x1.99999ap-3F, -0x1.99999ap-2F},
      {-0x1.333334p-1F, -0x1.333334p-1F},
      {-0x1.333334p+0F, -0x1.99999ap-1F},
      {-0x1p+1F, -0x1p+0F},
      {-0x1.8p+1F, -0x1.333334p+0F},
      {-0x1.0cccccp+2F, -0x1.666668p+0F},
      {-0x1.666666p+2F, -0x1.99999cp+0F},
  };
  float eye_height = 0;
  for (int tick = 1; tick <= 8; ++tick) {
    SCOPED_TRACE(::testing::Message() << "tick " << tick);
    run_tick();
    EXPECT_EQ(testing::view_calls.eye.y, eye_height);
    EXPECT_EQ(testing::view_calls.eye.z, static_cast<float>(-2 * (tick - 1)));
    EXPECT_EQ(camera.y, ticks[tick - 1].height);
    EXPECT_EQ(camera.z, static_cast<float>(2 * tick));
    EXPECT_EQ(pwr, ticks[tick - 1].vertical_speed);
    EXPECT_EQ(testing::ticks_waited, tick);
    EXPECT_EQ(testing::view_calls.displays, tick);
    eye_height = ticks[tick - 1].height;
  }
  EXPECT_EQ(gover, 0);
}

TEST_F(Tick, HeldSpaceSuspendsGravityUntilReleased) {
  pwr = 0.5F;
  spacehold = 1;
  for (int tick = 1; tick <= 5; ++tick) run_tick();
  EXPECT_EQ(pwr, 0.5F);
  EXPECT_EQ(camera.y, 2.5F);

  spacehold = 0;
  // From 0.5 the double constant 0.2 rounds differently from 0.2F in the fourth and fifth ticks.
  const struct {
    float height;
    float vertical_speed;
  } ticks[] = {
      {0x1.8p+1F, 0x1.333334p-2F},       {0x1.a66666p+1F, 0x1.99999cp-4F},
      {0x1.b33332p+1F, -0x1.999998p-4F}, {0x1.a66666p+1F, -0x1.333332p-2F},
      {0x1.8p+1F, -0x1.fffffep-2F},      {0x1.4p+1F, -0x1.666666p-1F},
  };
  for (int tick = 1; tick <= 6; ++tick) {
    SCOPED_TRACE(::testing::Message() << "tick " << tick << " after the release");
    run_tick();
    EXPECT_EQ(pwr, ticks[tick - 1].vertical_speed);
    EXPECT_EQ(camera.y, ticks[tick - 1].height);
  }
}

TEST_F(Tick, SpeedRisesByHalfEachTimeTheDistancePassesA350Mark) {
  fly_safely(175);
  EXPECT_EQ(camera.z, 350);
  EXPECT_EQ(_pwr_, 2.0F) << "350 itself is not past the mark";

  fly_safely(1);
  EXPECT_EQ(camera.z, 352);
  EXPECT_EQ(_pwr_, 2.5F);
  EXPECT_STREQ(score, "Score: 880") << "the score uses the raised speed";

  // 352 + 139 x 2.5 = 699.5 is not past 700; one more tick reaches 702.
  fly_safely(139);
  EXPECT_EQ(_pwr_, 2.5F);
  fly_safely(1);
  EXPECT_EQ(camera.z, 702);
  EXPECT_EQ(_pwr_, 3.0F);
}

TEST_F(Tick, SpeedRisesAtMostOncePerTick) {
  _pwr_ = 1000;  // passes the marks 350, 700 and 1050 in one move
  run_tick();
  EXPECT_EQ(_pwr_, 1000.5F);
  run_tick();
  EXPECT_EQ(_pwr_, 1001.0F);
}

// The eye looks 200 units ahead, at a height between the near floors of the 11th and 12th frames
// (+30), weighted by how far the camera is into its current 10-unit stretch.
TEST_F(Tick, LooksAheadBetweenThe11thAnd12thFrames) {
  struct look_case {
    float camera_z;
    float floor_11;  // near floor height of the 11th frame
    float floor_12;  // and of the 12th
    float look_y;    // |trunc(x1 - x2)| x (how far into the 10-unit stretch) + the lower of x1, x2
  };
  const look_case cases[] = {
      {0, -20, -25, 5},           {5, -20, -25, 7.5F}, {10, -20, -25, 10},
      {15, -20, -25, 7.5F},       {20, -20, -25, 10},  {25, -20, -25, 7.5F},
      {1234.5F, -20, -25, 7.25F}, {7, -20, -20, 10},   {20, -25, -20, 10},  // a rising floor
  };
  for (const look_case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "camera.z " << c.camera_z << ", floors " << c.floor_11 << " / " << c.floor_12);
    std::vector<const level_struct*> frames = tunnel_frames();
    ASSERT_GE(frames.size(), 12U);
    const_cast<level_struct*>(frames[10])->vertex[0][0][Y] = c.floor_11;
    const_cast<level_struct*>(frames[11])->vertex[0][0][Y] = c.floor_12;
    camera = {0, 3, c.camera_z};
    _pause_ = 0;
    const int placements = testing::view_calls.eye_placements;

    run_tick();

    EXPECT_FLOAT_EQ(lookat.y, c.look_y);
    EXPECT_EQ(lookat.z, -(c.camera_z + 200));
    EXPECT_EQ(testing::view_calls.eye_placements, placements + 1);
    EXPECT_EQ(testing::view_calls.eye.x, 0);
    EXPECT_EQ(testing::view_calls.eye.y, 3);
    EXPECT_EQ(testing::view_calls.eye.z, -c.camera_z);
    EXPECT_EQ(testing::view_calls.centre.x, 0);
    EXPECT_EQ(testing::view_calls.centre.y, lookat.y);
    EXPECT_EQ(testing::view_calls.centre.z, lookat.z);
  }
}

// One frame is appended ahead, and the nearest one released, for every 10 units of truncated
// distance; the tunnel keeps 50 frames.
class Streaming : public Tick, public ::testing::WithParamInterface<float> {};

TEST_P(Streaming, AppendsOneFramePerTenUnitsFlown) {
  const std::vector<const level_struct*> initial = tunnel_frames();
  _pwr_ = GetParam();
  for (;;) {
    fly_safely(1);
    const auto appended = static_cast<std::size_t>(camera.z) / 10;
    ASSERT_EQ(tunnel_frames().size(), 50U);
    if (appended >= initial.size()) break;
    ASSERT_EQ(level_first.get(), initial[appended]) << "at distance " << camera.z;
  }
}

INSTANTIATE_TEST_SUITE_P(Speeds, Streaming, ::testing::Values(2.0F, 3.7F, 25.0F));

TEST_F(Tick, BuildsTheScoreTextFromDistanceTimesSpeed) {
  camera.z = 100.25F;
  _pwr_ = 3.5F;
  run_tick();  // 103.75 x 3.5 = 363.125
  EXPECT_STREQ(score, "Score: 363");
}

// Far distances and speeds beyond the range of an int must still end the tick with a whole
// tunnel ahead.
struct far_flight {
  float camera_z;
  float speed;
};

void PrintTo(const far_flight& flight, std::ostream* out) {
  *out << "camera.z " << flight.camera_z << ", speed " << flight.speed;
}

class FarFlight : public Tick, public ::testing::WithParamInterface<far_flight> {};

TEST_P(FarFlight, TicksEndWithAWholeTunnel) {
  camera.z = GetParam().camera_z;
  _pwr_ = GetParam().speed;
  const testing::hang_guard guard(20);
  run_tick();
  run_tick();
  EXPECT_EQ(testing::ticks_waited, 2);
  EXPECT_EQ(tunnel_frames().size(), 50U);
  EXPECT_EQ(std::string(score).rfind("Score: ", 0), 0U) << score;
}

INSTANTIATE_TEST_SUITE_P(Cases, FarFlight,
                         ::testing::Values(far_flight{3e8F, 2.0F}, far_flight{0, 1e30F},
                                           far_flight{2.1e9F, 2.0F}, far_flight{1e30F, 1e30F}));

// A crash pauses the game in the middle of the tick; the rest of the tick still runs.
TEST_F(Tick, ACrashingTickStillStreamsFramesAndBuildsTheScore) {
  const std::vector<const level_struct*> initial = tunnel_frames();
  camera = {0, -100, 9};  // far below the floor; the move takes it into the second frame

  run_tick();

  EXPECT_EQ(gover, 1);
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(camera.z, 11);
  EXPECT_STREQ(score, "Score: 22");
  EXPECT_EQ(testing::view_calls.displays, 1);
  // The crash cut the tunnel after the second frame, then one frame was appended behind it and
  // the first one released.
  const std::vector<const level_struct*> frames = tunnel_frames();
  ASSERT_EQ(frames.size(), 2U);
  EXPECT_EQ(frames[0], initial[1]);
  EXPECT_EQ(frames[1]->vertex[0][0][Y], initial[1]->vertex[0][3][Y]);

  // The table holds the score the text shows: 22.0F.
  const std::string table = testing::read_file("random generated.hgh");
  ASSERT_EQ(table.size(), 240U);
  EXPECT_EQ(table.substr(20, 4), std::string("\x00\x00\xb0\x41", 4));
  EXPECT_EQ(ghigh, 1);

  run_tick();  // paused from now on
  EXPECT_EQ(testing::ticks_waited, 1);
}

// The step itself only reports: the crash, its lines, the score and the frames due. It neither
// writes the table, nor appends frames, nor draws; its caller does.
TEST_F(Tick, TheStepReportsACrashAndLeavesTheActingToItsCaller) {
  const std::vector<const level_struct*> initial = tunnel_frames();
  camera = {0, -100, 9};

  const tick_report report = engine(held_input());

  EXPECT_TRUE(report.ran);
  EXPECT_TRUE(report.crashed);
  EXPECT_FALSE(report.won);
  EXPECT_FALSE(report.speed_rose);
  EXPECT_EQ(report.score, 22.0F);
  EXPECT_EQ(report.frames_to_append, 1U);
  EXPECT_EQ(end_lines(report),
            "[D] Crashed on if ((camera.y < (level_tmp->MIN_Y_VERTEX)) || (camera.y > "
            "(level_tmp->MAX_Y_VERTEX))).\n  [D] camera.y = -100.000000\n  [D] "
            "level_tmp->vertex[0][0][Y] = " +
                std::to_string(initial[1]->vertex[0][0][Y]) +
                "\n  [D] level_tmp->vertex[2][0][Y] = " +
                std::to_string(initial[1]->vertex[2][0][Y]) + ".\n");
  EXPECT_FALSE(std::filesystem::exists("random generated.hgh"));
  EXPECT_EQ(ghigh, 0);
  EXPECT_EQ(testing::view_calls.displays, 0);
  EXPECT_EQ(tunnel_frames().size(), 2U) << "cut at the crash, nothing appended yet";
}

TEST_F(Tick, TheStepReportsTheSpeedRiseAndNothingWhilePaused) {
  camera = {0, testing::clear_height(352), 350};
  spacehold = 1;
  const tick_report rise = engine(held_input());
  EXPECT_TRUE(rise.ran);
  EXPECT_TRUE(rise.speed_rose);
  EXPECT_FALSE(rise.crashed);
  EXPECT_EQ(rise.score, 880.0F);  // 352 x 2.5
  EXPECT_EQ(end_lines(rise), "");

  _pause_ = 1;
  const tick_report paused = engine(held_input());
  EXPECT_FALSE(paused.ran);
  EXPECT_FALSE(paused.speed_rose);
  EXPECT_EQ(paused.frames_to_append, 0U);
}

}  // namespace
}  // namespace veltrask
