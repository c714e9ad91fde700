// The controls: space climbs, P pauses, U resumes, Q quits; every other key event redraws and runs
// one tick.
#include "core/keyboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fake_view.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

// A tunnel game right after start-up: paused, camera at the origin.
class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    random_level = 1;
    level_file_name = "random generated";
    std::strcpy(highscorer, "alice");
    std::srand(4);
    generate_level();
    reset_game_state();
  }

  testing::temp_dir dir_;
};

TEST_F(Keyboard, SpaceSetsTheClimbEvenWhilePaused) {
  const tick_report report = keyboard(' ', 0, 0);

  EXPECT_EQ(pwr, 0.5F);
  EXPECT_EQ(spacehold, 1);
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(testing::view_calls.displays, 1);
  EXPECT_EQ(testing::ticks_waited, 0) << "the tick after the key does nothing while paused";
  EXPECT_EQ(camera.y, 0);
  EXPECT_EQ(camera.z, 0);
  EXPECT_FALSE(report.ran);
}

// Every press of a held space (auto-repeat) puts the climb back to 0.5 and runs one tick; gravity
// takes over from the tick after the release.
TEST_F(Keyboard, HeldSpaceClimbsUntilReleased) {
  _pause_ = 0;
  for (const float height : {0.5F, 1.0F, 1.5F}) {
    act_on_tick(keyboard(' ', 0, 0));
    EXPECT_EQ(pwr, 0.5F);
    EXPECT_EQ(camera.y, height);
  }
  EXPECT_EQ(testing::ticks_waited, 3);

  act_on_tick(keyboardup('a', 0, 0));
  EXPECT_EQ(spacehold, 1) << "only releasing space ends the climb";
  EXPECT_EQ(pwr, 0.5F);

  act_on_tick(keyboardup(' ', 0, 0));
  EXPECT_EQ(spacehold, 0);
  EXPECT_EQ(camera.y, 2.5F);
  EXPECT_EQ(pwr, 0x1.333334p-2F) << "0.5 less the double 0.2, rounded to float";
  EXPECT_EQ(testing::ticks_waited, 5);
}

// Each key event redraws once, then runs the tick, which redraws again when it gets past the
// pause check.
TEST_F(Keyboard, KeysChangeThePauseThenRedrawAndTick) {
  struct key_case {
    unsigned char key;
    int paused_before;
    int gover_before;
    int gwin_before;
    int paused_after;
  };
  const key_case cases[] = {
      {'p', 0, 0, 0, 1},  {'P', 0, 0, 0, 1},  {'p', 1, 0, 0, 1},  // pause at any time
      {'u', 1, 0, 0, 0},  {'U', 1, 0, 0, 0},  {'u', 0, 0, 0, 0},  // resume
      {'u', 1, 1, 0, 1},  {'U', 1, 1, 0, 1},                      // a crashed game stays over
      {'u', 1, 0, 1, 0},                                          // a won game may go on
      {'x', 0, 0, 0, 0},  {'x', 1, 0, 0, 1},  {'1', 0, 0, 0, 0},  // other keys change nothing
      {'\r', 1, 0, 0, 1}, {0xFF, 0, 0, 0, 0},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "key " << static_cast<int>(c.key) << " paused " << c.paused_before << " gover "
                 << c.gover_before << " gwin " << c.gwin_before);
    _pause_ = c.paused_before;
    gover = c.gover_before;
    gwin = c.gwin_before;
    camera = {0, 5, 5};  // safely inside the first frame
    pwr = 0;
    const int displays = testing::view_calls.displays;
    const int ticks = testing::ticks_waited;

    const tick_report report = keyboard(c.key, 0, 0);
    act_on_tick(report);

    const int ran = c.paused_after == 0 ? 1 : 0;
    EXPECT_EQ(_pause_, c.paused_after);
    EXPECT_EQ(gover, c.gover_before);
    EXPECT_EQ(testing::ticks_waited, ticks + ran);
    EXPECT_EQ(testing::view_calls.displays, displays + 1 + ran);
    EXPECT_EQ(camera.z, ran != 0 ? 7.0F : 5.0F);
    EXPECT_EQ(report.ran, ran != 0);
    EXPECT_FALSE(report.quit);
  }
}

TEST_F(Keyboard, EveryKeyReleaseRedrawsAndTicks) {
  for (int paused : {0, 1}) {
    _pause_ = paused;
    camera = {0, 5, 5};
    pwr = 0;
    const int displays = testing::view_calls.displays;
    const int ticks = testing::ticks_waited;

    act_on_tick(keyboardup('q', 0, 0));  // releasing the quit key is an ordinary release

    const int ran = paused == 0 ? 1 : 0;
    EXPECT_EQ(testing::ticks_waited, ticks + ran);
    EXPECT_EQ(testing::view_calls.displays, displays + 1 + ran);
  }
}

// Q asks the caller to quit (the game then ends with status 39): nothing is drawn, no tick runs,
// and no score is recorded, in a running game as after a crash.
TEST_F(Keyboard, QuitIsReportedWithNothingElseRun) {
  const struct {
    unsigned char key;
    int paused;
    int crashed;
  } cases[] = {{'q', 0, 0}, {'Q', 0, 0}, {'q', 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "key " << c.key << " paused " << c.paused);
    _pause_ = c.paused;
    gover = c.crashed;
    camera = {0, 5, 5};
    const int displays = testing::view_calls.displays;

    const tick_report report = keyboard(c.key, 0, 0);

    EXPECT_TRUE(report.quit);
    EXPECT_FALSE(report.ran);
    EXPECT_EQ(testing::view_calls.displays, displays);
    EXPECT_EQ(testing::ticks_waited, 0);
    EXPECT_EQ(camera.z, 5.0F);
    EXPECT_EQ(_pause_, c.paused);
  }
  EXPECT_FALSE(std::filesystem::exists("random generated.hgh"));
}

}  // namespace
}  // namespace veltrask
