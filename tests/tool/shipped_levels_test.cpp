// The shipped levels can be won at speed 2: each is flown from its own folder, as the game is
// started to play it, with the game's loader, keys and tick, by a fixed sequence of space presses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine.h"
#include "fake_texture.h"
#include "keyboard.h"
#include "loadlevel.h"
#include "main.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

struct flight {
  std::string level;
  std::vector<std::pair<int, int>> held;  // first and last tick of each span with space held
  std::vector<std::string> textures;      // the texture files the level loads, in order
};

// Presses space at the first tick of each span and lets go at the tick after its last; every
// key event runs a tick of its own, every other tick is an idle one.
void fly(const flight& plan) {
  testing::temp_dir dir;
  for (const std::string& file : {plan.level + ".lvl", std::string("stone.rgb"),
                                  std::string("crate.rgb"), std::string("ice.rgb")}) {
    std::filesystem::copy_file(std::filesystem::path(testing::built_levels()) / file, file);
  }
  random_level = 0;
  level_file_name = plan.level + ".lvl";
  _pwr_ = 2.0F;
  std::strcpy(highscorer, "tester");
  loadlevel();
  reset_game_state();

  const auto held = [&plan](int tick) {
    for (const auto& [first, last] : plan.held) {
      if (first <= tick && tick <= last) return true;
    }
    return false;
  };
  if (held(1)) keyboard(' ', 0, 0);  // pressed while paused: no tick yet
  keyboard('u', 0, 0);               // tick 1
  for (int tick = 2; _pause_ == 0 && tick < 5000; ++tick) {
    if (held(tick) && spacehold == 0) {
      keyboard(' ', 0, 0);
    } else if (!held(tick) && spacehold != 0) {
      keyboardup(' ', 0, 0);
    } else {
      engine();
    }
  }
  EXPECT_EQ(gover, 0) << "crashed at distance " << camera.z << ", height " << camera.y;
  EXPECT_EQ(gwin, 1);
  EXPECT_GT(camera.z, level->max_z);
  EXPECT_EQ(testing::textures_loaded, plan.textures);
  EXPECT_TRUE(std::filesystem::exists(plan.level + ".hgh"));
}

TEST(ShippedLevels, EasyIsWonAtSpeedTwo) {
  fly({"easy",
       {{1, 1}, {16, 16}, {24, 57}, {80, 80}, {88, 88}, {96, 97}, {105, 190}, {213, 291}},
       {}});
}

TEST(ShippedLevels, GatesAreThreadedAtSpeedTwo) {
  fly({"gates",
       {{1, 1},
        {21, 21},
        {31, 75},
        {80, 140},
        {170, 170},
        {178, 272},
        {298, 299},
        {307, 434},
        {458, 530}},
       {}});
}

TEST(ShippedLevels, QuarryIsWonAtSpeedTwo) {
  fly({"quarry",
       {{1, 1}, {10, 49}, {75, 172}, {187, 223}, {251, 251}, {259, 328}, {345, 392}},
       {"stone.rgb", "crate.rgb", "stone.rgb", "ice.rgb", "crate.rgb", "stone.rgb", "ice.rgb"}});
}

}  // namespace
}  // namespace veltrask
