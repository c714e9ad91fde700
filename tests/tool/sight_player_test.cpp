// The player who flies by sight, on levels small enough to follow their flight by hand: the
// delays the spreads give, a course where every such player reacting up to 200 ms late wins, and
// one that a flight knowing it wins and no player reacting to it ever does.
#include "check/sight_player.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "check/level_check.h"
#include "format/flight.h"
#include "source/level_source.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

// A course of `length` from height -30 to 30, with full-width boxes {low, high, near, far}.
struct wall {
  int low, high, near, far;
};
level_record level_of(int length, const std::vector<wall>& walls) {
  const testing::temp_dir dir;
  std::string source = "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, " +
                       std::to_string(length) + "]\n";
  for (const wall& w : walls) {
    source += "[[box]]\nx = [-20, 20]\nheight = [" + std::to_string(w.low) + ", " +
              std::to_string(w.high) + "]\ndistance = [" + std::to_string(w.near) + ", " +
              std::to_string(w.far) + "]\ncolor = \"#ff0000\"\n";
  }
  std::ofstream("level.toml") << source;
  return tool::parse_level_source("level.toml");
}

tool::check_result checked(const level_record& level) {
  return tool::check_level(level, {2.0F, ".", true});
}

// A response comes 100 ms after the picture at the soonest, and at the latest the delay plus
// three standard deviations of each spread: for 200 ms, 4 to 16 ticks (100 and 395 ms), about 8.
TEST(SightPlayer, RespondsWithinTheSpreadsCut) {
  std::mt19937 words(1);
  double sum = 0;
  constexpr int draws = 20000;
  std::size_t soonest = 100;
  std::size_t latest = 0;
  for (int i = 0; i < draws; ++i) {
    const std::size_t ticks = tool::sight_delay_ticks(words, 200);
    soonest = std::min(soonest, ticks);
    latest = std::max(latest, ticks);
    sum += static_cast<double>(ticks);
  }
  EXPECT_GE(soonest, 4U);
  EXPECT_LE(latest, 16U);
  EXPECT_LT(soonest, 7U);  // the spread is used...
  EXPECT_GT(latest, 10U);  // ...both ways
  EXPECT_NEAR(sum / draws, 8.0, 0.1);
}

// An empty course 40 long: 20 ticks at speed 2, the far end passed in tick 21. Never holding
// space sinks 0.1 n (n - 1) by tick n and leaves the floor at -30 in tick 18 (-30.6). The player
// aims at the course's middle, 0: the first picture (height 0, still) asks for nothing; the
// picture after tick 1 (sinking 0.2) asks for space, which comes down 4 to 16 ticks later at
// 200 ms, in tick 5 to 17, before which the flight has sunk at most 0.1 x 16 x 15 = 24. A release
// asked for at the first picture after the press comes no sooner than 4 ticks later; climbing
// 2 units in those and then falling freely for the ticks left never sinks below -16. So every
// flight wins.
TEST(SightPlayer, WinsEveryFlightOfAnEasyCourseAt200ms) {
  const level_record level = level_of(40, {});
  const tool::check_result result = checked(level);
  ASSERT_EQ(result.by_sight.size(), 3U);
  // The course is not won without space: the player's presses win it.
  flight_state state;
  int crashed_in = 0;
  for (int tick = 1; tick <= 21 && crashed_in == 0; ++tick) {
    state = flight_step(state, false);
    if (level_collision(level.course, std::vector<const box_body*>{}, state.height, state.distance)
            .below) {
      crashed_in = tick;
    }
  }
  EXPECT_EQ(crashed_in, 18);
  for (const tool::sight_share& share : result.by_sight) {
    EXPECT_EQ(share.flights, tool::sight_flights);
    if (share.reaction_ms > 200) continue;
    EXPECT_EQ(share.wins, share.flights) << share.reaction_ms << " ms";
    EXPECT_TRUE(share.crashes.empty()) << share.reaction_ms << " ms";
  }
}

// A passage from -1 to 1 from the start to distance 40: in the first picture the gap at the next
// tick's distance, 2 ahead, is in the picture from -0.83 to 0.83, and the player aims at its
// middle, their own height: nothing to do. After tick 1 they see themselves sinking (0.2 a tick)
// and want space, which cannot come before tick 5; but the flight is at -1.2 after tick 4, inside
// the floor box at distance 8. Every flight crashes there, at every delay, while a flight that
// presses in time and taps its way along wins.
TEST(SightPlayer, NeverWinsWhereTheFirstFallComesTooSoon) {
  const level_record level = level_of(60, {{-30, -1, 0, 40}, {1, 30, 0, 40}});
  const tool::check_result result = checked(level);
  EXPECT_TRUE(result.plan.has_value());
  ASSERT_EQ(result.by_sight.size(), 3U);
  for (const tool::sight_share& share : result.by_sight) {
    EXPECT_EQ(share.wins, 0U) << share.reaction_ms << " ms";
    ASSERT_EQ(share.crashes.size(), 1U) << share.reaction_ms << " ms";
    EXPECT_EQ(share.crashes[0].box, 1U);
    EXPECT_EQ(share.crashes[0].flights, tool::sight_flights);
    EXPECT_FLOAT_EQ(share.crashes[0].from, 8.0F);
    EXPECT_FLOAT_EQ(share.crashes[0].to, 8.0F);
  }
}

}  // namespace
}  // namespace veltrask
