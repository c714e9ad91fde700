// The shipped levels can be won at speed 2: each is flown from its own folder, as the game is
// started to play it, with the game's loader, keys and tick, by a fixed sequence of space presses:
// the winning flight `veltrask3d-level check --plan` gives for it, made with the level by the
// build.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "check/level_check.h"
#include "core/engine.h"
#include "core/keyboard.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "fake_texture.h"
#include "fake_view.h"
#include "shell/shell.h"
#include "source/level_file.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

struct flight {
  std::string level;
  std::vector<std::pair<int, int>> held;  // first and last tick of each span with space held
  std::vector<std::string> textures;      // the texture files the level loads, in order
};

// Texture names in load order from runs of one name: {{"brick.rgb", 3}} is three brick loads.
std::vector<std::string> runs(const std::vector<std::pair<std::string, int>>& counted) {
  std::vector<std::string> names;
  for (const auto& [name, count] : counted) names.insert(names.end(), count, name);
  return names;
}

// Presses space at the first tick of each span and lets go at the tick after its last; every
// key event runs a tick of its own, every other tick is an idle one.
// Returns the ticks flown.
int fly(const flight& plan) {
  testing::temp_dir dir;
  const std::filesystem::path built = testing::built_levels();
  std::filesystem::copy_file(built / (plan.level + ".lvl"), plan.level + ".lvl");
  for (const auto& entry : std::filesystem::directory_iterator(built)) {
    if (entry.path().extension() == ".rgb") {
      std::filesystem::copy_file(entry.path(), entry.path().filename());
    }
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
  if (held(1)) act_on_tick(keyboard(' ', 0, 0));  // pressed while paused: no tick yet
  act_on_tick(keyboard('u', 0, 0));               // tick 1
  for (int tick = 2; _pause_ == 0 && tick < 5000; ++tick) {
    if (held(tick) && spacehold == 0) {
      act_on_tick(keyboard(' ', 0, 0));
    } else if (!held(tick) && spacehold != 0) {
      act_on_tick(keyboardup(' ', 0, 0));
    } else {
      run_tick();
    }
  }
  EXPECT_EQ(testing::textures_loaded, plan.textures);
  EXPECT_TRUE(std::filesystem::exists(plan.level + ".hgh"));
  return testing::ticks_waited;
}

void expect_won() {
  EXPECT_EQ(gover, 0) << "crashed at distance " << camera.z << ", height " << camera.y;
  EXPECT_EQ(gwin, 1);
  EXPECT_GT(camera.z, level->max_z);
}

// The plan in the form `check --plan` writes it: "win TICK", "clearance UNITS", then
// "hold FIRST LAST" per span. Fails the test, returning no ticks, on anything else.
struct check_plan {
  std::vector<std::pair<int, int>> held;
  int win_tick = 0;
};
check_plan plan_from(const std::string& text) {
  check_plan plan;
  std::istringstream lines(text);
  std::string word;
  double clearance = 0;
  if (!(lines >> word >> plan.win_tick) || word != "win" || !(lines >> word >> clearance) ||
      word != "clearance") {
    ADD_FAILURE() << "not a plan: " << text;
    return {};
  }
  int first = 0;
  int last = 0;
  while (lines >> word >> first >> last && word == "hold") plan.held.emplace_back(first, last);
  if (!lines.eof()) {
    ADD_FAILURE() << "not a plan: " << text;
    return {};
  }
  return plan;
}

// The texture files each shipped level loads, in order; the others load none.
const std::map<std::string, std::vector<std::string>> shipped_textures = {
    // Textured blocks, every texture loaded once per box.
    {"quarry",
     {"stone.rgb", "crate.rgb", "stone.rgb", "ice.rgb", "crate.rgb", "stone.rgb", "ice.rgb"}},
    // Long halls: brick and steel in turn.
    {"hall", runs({{"brick.rgb", 20}, {"metal.rgb", 20}, {"brick.rgb", 20}})},
    {"stairs", runs({{"stone.rgb", 12}, {"brick.rgb", 28}})},
    // The speed marks are striped.
    {"marks", runs({{"hazard.rgb", 5}})},
    {"gauntlet", runs({{"metal.rgb", 20}, {"hazard.rgb", 6}, {"brick.rgb", 36}})},
};

class ShippedLevel : public ::testing::TestWithParam<std::string> {};

// The winning flight `check` found for the level when it was built (build/levels/NAME.plan),
// flown through the game's real keys and tick at speed 2, wins at the tick `check` states; and
// `check` finds that same plan in the level now.
TEST_P(ShippedLevel, TheFlightCheckFindsWinsAtTheTickItStates) {
  const std::string& level = GetParam();
  const std::string plan_file = testing::built_levels() + "/" + level + ".plan";
  const check_plan plan = plan_from(testing::read_file(plan_file));
  ASSERT_GT(plan.win_tick, 0) << plan_file;
  const auto found = shipped_textures.find(level);
  const std::vector<std::string> textures =
      found == shipped_textures.end() ? std::vector<std::string>{} : found->second;
  testing::ticks_waited = 0;
  EXPECT_EQ(fly({level, plan.held, textures}), plan.win_tick) << plan_file;
  expect_won();

  // The plan is the one `check` finds in the level now.
  const tool::check_result result =
      tool::check_level(tool::read_level(testing::built_levels() + "/" + level + ".lvl"),
                        {2.0F, testing::built_levels()});
  ASSERT_TRUE(tool::won(result)) << level;
  std::vector<std::pair<int, int>> held;
  for (const tool::held_span& span : result.plan->held) {
    held.emplace_back(static_cast<int>(span.first), static_cast<int>(span.last));
  }
  EXPECT_EQ(held, plan.held) << plan_file;
  EXPECT_EQ(static_cast<int>(result.plan->win_tick), plan.win_tick) << plan_file;
}

// Every level asks for the space key: the flight that never presses it crashes.
TEST_P(ShippedLevel, IsNotWonWithoutSpace) {
  const std::string& level = GetParam();
  const auto found = shipped_textures.find(level);
  fly({level, {}, found == shipped_textures.end() ? std::vector<std::string>{} : found->second});
  EXPECT_EQ(gover, 1);
  EXPECT_EQ(gwin, 0);
}

INSTANTIATE_TEST_SUITE_P(Flights, ShippedLevel, ::testing::ValuesIn(testing::shipped_levels),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
}  // namespace veltrask
