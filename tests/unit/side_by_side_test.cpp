// Games stepped side by side in one process, as a server checking flights steps them: each game
// is its own state and its own level, and its ticks tell the same whether it is stepped alone or
// between another game's ticks. None of them touches the window's game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/events.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/traces.h"
#include "core/world.h"
#include "format/level_format.h"
#include "level_files.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

// A game of its own: its state, its level, and everything its ticks told, as event lines and
// end lines.
struct lone_game {
  game_state state;
  world level;
  std::function<bool(long tick)> held;  // whether space is down at a tick
  std::vector<std::string> told;
};

// Starts a game on `path` (empty: the tunnel) at its paused start, then sets it running with U.
void start(lone_game& game, const std::string& path, float speed) {
  game.state.random_level = path.empty() ? 1 : 0;
  game.state.level_file_name = path.empty() ? "random generated" : path;
  game.state._pwr_ = speed;
  std::strcpy(game.state.highscorer, "judge");
  load_level(game.level, game.state);
  reset_game_state(game.state);
  tick_input resume;
  resume.resume = true;
  apply_input(game.state, resume);
}

void tell(lone_game& game, const tick_report& report) {
  for (const game_event& event : events_of(report)) game.told.push_back(encode_event(event));
  const std::string lines = end_lines(report);
  if (!lines.empty()) game.told.push_back(lines);
  game.told.push_back(game.state.score);
}

// One tick of `game` as the shell runs it: a key event when space changes, an idle tick else;
// then the tunnel cut at a crash and the frames due appended.
void step_once(lone_game& game) {
  tick_input input = held_input(game.state);
  const bool want = game.held(game.state.ticks + 1);
  if (want != (game.state.spacehold != 0)) {
    game.state.spacehold = want ? 1 : 0;
    input.climb_held = want;
    input.climb_pressed = want;
    apply_input(game.state, input);
  }
  tick_result result = step(game.state, game.level, input);
  game.state = std::move(result.state);
  tell(game, result.report);
  if (result.report.crash_frame >= 0) cut_tunnel_after(game.level, result.report.crash_frame);
  if (game.state.random_level != 0) {
    generate_level_frames(game.level, result.report.frames_to_append);
  }
}

bool over(const lone_game& game) {
  return game.state._pause_ != 0 || game.state.ticks >= 3000;
}

struct setup {
  std::string level;  // empty: the tunnel
  float speed;
  std::function<bool(long)> held;
};

// Two level files (a wall of boxes to crash into, a course to win) and the tunnel, whose frames
// come from `rand`: it is seeded just before the tunnel is built and flown, and the level files'
// games draw nothing from it.
std::vector<setup> setups() {
  using testing::make_box;
  using testing::record_of;
  testing::write_file("wall.lvl",
                      level_bytes(make_box(-50, 50, -40, 40, 0, 2000),
                                  {record_of(QUAD_COLOR, make_box(-20, 20, -40, 5, 300, 310)),
                                   record_of(QUAD_COLOR, make_box(-20, 20, -5, 40, 600, 610))}));
  testing::write_file("open.lvl", level_bytes(make_box(-50, 50, -60, 60, 0, 900), {}));
  return {
      {"wall.lvl", 2.0F, [](long tick) { return tick % 12 < 6; }},
      {"open.lvl", 3.5F, [](long tick) { return tick % 10 < 3; }},
      {"", 2.5F, [](long tick) { return tick % 9 < 4; }},
  };
}

void begin(lone_game& game, const setup& how) {
  game.held = how.held;
  if (how.level.empty()) std::srand(17);
  start(game, how.level, how.speed);
  if (how.level.empty()) std::srand(18);
}

TEST(SideBySide, EachGameTellsTheSameAsWhenSteppedAlone) {
  testing::temp_dir dir;
  const std::vector<setup> games = setups();

  std::vector<std::vector<std::string>> alone;
  for (const setup& how : games) {
    lone_game game;
    begin(game, how);
    while (!over(game)) step_once(game);
    alone.push_back(game.told);
  }

  // The same games again, now between each other's ticks: each has its turn at its own pace.
  std::vector<lone_game> side(games.size());
  for (std::size_t i = 0; i < games.size(); ++i) begin(side[i], games[i]);
  for (long round = 0; round < 10000; ++round) {
    for (std::size_t i = 0; i < side.size(); ++i) {
      for (std::size_t turn = 0; turn <= (round + i) % 3 && !over(side[i]); ++turn) {
        step_once(side[i]);
      }
    }
  }

  for (std::size_t i = 0; i < games.size(); ++i) {
    SCOPED_TRACE(games[i].level.empty() ? "the tunnel" : games[i].level);
    EXPECT_EQ(side[i].told, alone[i]);
    EXPECT_NE(side[i].state._pause_, 0) << "the flight came to no end";
  }
  EXPECT_EQ(side[0].state.gover, 1);
  EXPECT_EQ(side[1].state.gwin, 1);
  EXPECT_EQ(side[2].state.gover, 1);
  // The window's game and level were never touched.
  EXPECT_EQ(the_game.ticks, 0);
  EXPECT_EQ(the_game.camera.z, 0.0F);
  EXPECT_EQ(the_world.level, nullptr);
  EXPECT_EQ(the_world.level_first, nullptr);
}

// The step reads its state and leaves it as it was: the same state stepped twice gives the same
// next state and the same report.
TEST(SideBySide, AStepLeavesTheStateItWasGiven) {
  testing::temp_dir dir;
  const std::vector<setup> games = setups();
  lone_game game;
  begin(game, games[0]);
  for (int tick = 0; tick < 40; ++tick) step_once(game);
  const game_state before = game.state;
  tick_input input;
  const tick_result first = step(game.state, game.level, input);
  const tick_result second = step(game.state, game.level, input);
  EXPECT_EQ(game.state.camera.z, before.camera.z);
  EXPECT_EQ(game.state.ticks, before.ticks);
  EXPECT_EQ(first.state.camera.z, second.state.camera.z);
  EXPECT_EQ(first.state.camera.y, second.state.camera.y);
  EXPECT_EQ(first.state.pwr, second.state.pwr);
  EXPECT_EQ(first.report.tick, before.ticks + 1);
  std::vector<std::string> told[2];
  for (const game_event& event : events_of(first.report)) told[0].push_back(encode_event(event));
  for (const game_event& event : events_of(second.report)) told[1].push_back(encode_event(event));
  EXPECT_EQ(told[0], told[1]);
  EXPECT_GT(first.state.camera.z, before.camera.z);
}

}  // namespace
}  // namespace veltrask
