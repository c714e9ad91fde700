// The shipped levels can be won at speed 2: each is flown from its own folder, as the game is
// started to play it, with the game's loader, keys and tick, by a fixed sequence of space presses.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "fake_texture.h"
#include "fake_view.h"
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
// Returns the ticks flown.
int fly(const flight& plan) {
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
  return testing::ticks_waited;
}

// The spans of "holding space in ticks 2, 8-52, 79-187 (316 ticks in all)", and the 316.
std::pair<std::vector<std::pair<int, int>>, int> plan_of(const std::string& report) {
  std::vector<std::pair<int, int>> held;
  const std::string spans = " in ticks ";
  std::size_t at = report.find("never holding space");
  if (at == std::string::npos) {
    at = report.find(spans);
    if (at == std::string::npos) return {held, 0};
    at += spans.size();
    while (std::isdigit(static_cast<unsigned char>(report[at])) != 0) {
      std::size_t used = 0;
      const int first = std::stoi(report.substr(at), &used);
      at += used;
      int last = first;
      if (report[at] == '-') {
        last = std::stoi(report.substr(at + 1), &used);
        at += 1 + used;
      }
      held.emplace_back(first, last);
      if (report.compare(at, 2, ", ") == 0) at += 2;
    }
  }
  const std::size_t total = report.find(" (", at);
  if (total == std::string::npos) return {held, 0};
  return {held, std::stoi(report.substr(total + 2))};
}

// What `check` says of a shipped level holds in the game: its winning flight, flown through the
// real tick, wins at the tick it names.
TEST(ShippedLevels, TheFlightCheckPrintsWinsAtTheTickItStates) {
  const struct {
    std::string level;
    std::vector<std::string> textures;
  } levels[] = {
      {"easy", {}},
      {"gates", {}},
      {"quarry",
       {"stone.rgb", "crate.rgb", "stone.rgb", "ice.rgb", "crate.rgb", "stone.rgb", "ice.rgb"}},
  };
  for (const auto& shipped : levels) {
    SCOPED_TRACE(shipped.level);
    const std::string path = testing::built_levels() + "/" + shipped.level + ".lvl";
    const auto report = testing::run_tool({"check", path, "--textures", testing::built_levels()});
    ASSERT_EQ(report.status, 0) << report.out << report.err;
    const auto [held, ticks] = plan_of(report.out);
    ASSERT_GT(ticks, 0) << report.out;
    testing::ticks_waited = 0;
    EXPECT_EQ(fly({shipped.level, held, shipped.textures}), ticks) << report.out;
  }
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
