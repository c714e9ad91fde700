// How forgiving `check` finds its winning flight of a person's timing, tried against flights
// flown here with the game's own step and collision test: the slack it states is what a press or
// release moved alone may take, its share of wins is that of slips drawn here with another
// generator, its tight stretch is where the course asks for exact timing, and its plan forgives
// at least as much as the safest flight.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "check/level_check.h"
#include "format/flight.h"
#include "source/level_source.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

// A course of `length` from height -30 to 30, with full-width boxes: {low, high, near, far}.
struct wall {
  double low, high, near, far;
};
level_record level_of(double length, const std::vector<wall>& walls) {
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

// Boxes with one gap each, from 4 units to 26 tall, and a long narrow hall.
const level_record& fixture(const std::string& name) {
  static const std::map<std::string, level_record> levels = [] {
    const testing::temp_dir dir;
    std::map<std::string, level_record> made;
    made["roomy"] = level_of(300, {{-30, -10, 100, 110}, {12, 30, 180, 200}});
    made["gate"] = level_of(400, {{-30, -4, 200, 212}, {4, 30, 200, 212}});
    made["gates"] = level_of(600, {{-30, 2, 150, 162},
                                   {10, 30, 150, 162},
                                   {-30, -14, 300, 312},
                                   {-6, 30, 300, 312},
                                   {-30, 8, 450, 462},
                                   {16, 30, 450, 462}});
    made["hall"] = level_of(500, {{-30, -3, 200, 400}, {3, 30, 200, 400}});
    return made;
  }();
  return levels.at(name);
}

// Each hold of a flight: the first and the last tick space is held.
using holds = std::vector<std::pair<long, long>>;

holds holds_of(const tool::winning_plan& plan) {
  holds found;
  for (const tool::held_span& span : plan.held) {
    found.emplace_back(static_cast<long>(span.first), static_cast<long>(span.last));
  }
  return found;
}

// Whether the flight that presses and releases as `flight` says wins, flown from the start with
// the game's own step and tested against every box each tick. As a person plays: a press holds
// at least its own tick, no press comes before the first tick, and holds that meet are one.
bool wins(const level_record& level, const holds& flight) {
  std::vector<bool> held;
  for (const auto& [first, last] : flight) {
    const long from = std::max(first, 1L);
    const long to = std::max(last, from);
    if (held.size() < static_cast<std::size_t>(to)) held.resize(static_cast<std::size_t>(to));
    for (long tick = from; tick <= to; ++tick) held[static_cast<std::size_t>(tick) - 1] = true;
  }
  std::vector<const box_body*> boxes;
  for (const box_record& record : level.records) boxes.push_back(&record.box);
  flight_state state;
  for (std::size_t tick = 1; tick < 100000; ++tick) {
    const bool holding = tick <= held.size() && held[tick - 1];
    if (holding) state = press_space(state);
    state = flight_step(state, holding);
    const level_outcome outcome =
        level_collision(level.course, boxes, state.height, state.distance);
    if (outcome.boxes_hit > 0 || outcome.above || outcome.below) return false;
    if (outcome.past_end) return true;
  }
  return false;
}

// `flight` with one press (the first tick of hold `hold`) or release (the tick after its last)
// moved by `by` ticks.
holds moved(holds flight, std::size_t hold, bool press, long by) {
  (press ? flight[hold].first : flight[hold].second) += by;
  return flight;
}

// The share of `samples` flights like `plan` that win when every press and release slips by a
// whole number of ticks, rounded from a normal spread of one tick: drawn with the library's own
// distribution and a seed of its own, not check's.
double slipped_share(const level_record& level, const holds& plan, std::size_t samples) {
  std::mt19937_64 words(20261218);
  std::normal_distribution<double> slip(0.0, 1.0);
  std::size_t won = 0;
  for (std::size_t sample = 0; sample < samples; ++sample) {
    holds flight = plan;
    for (auto& [first, last] : flight) {
      first += std::lround(slip(words));
      last += std::lround(slip(words));
    }
    if (wins(level, flight)) ++won;
  }
  return static_cast<double>(won) / static_cast<double>(samples);
}

tool::check_result checked(const std::string& name, bool forgiveness = true) {
  return tool::check_level(fixture(name), {2.0F, ".", forgiveness});
}

class Forgiveness : public ::testing::TestWithParam<std::string> {};

// Every press and release moved alone by up to the slack either way still wins, flown here; one
// of them moved one tick further crashes, unless the slack is the most that is counted.
TEST_P(Forgiveness, TheSlackIsWhatEachPressAndReleaseMayMove) {
  const tool::check_result result = checked(GetParam());
  ASSERT_TRUE(tool::won(result));
  const holds plan = holds_of(*result.plan);
  ASSERT_TRUE(wins(fixture(GetParam()), plan));
  const long slack = static_cast<long>(result.plan->forgiving.slack);
  bool one_further_crashes = false;
  for (std::size_t hold = 0; hold < plan.size(); ++hold) {
    for (const bool press : {true, false}) {
      for (long by = 1; by <= slack; ++by) {
        EXPECT_TRUE(wins(fixture(GetParam()), moved(plan, hold, press, -by)))
            << "hold " << hold << (press ? " press " : " release ") << -by;
        EXPECT_TRUE(wins(fixture(GetParam()), moved(plan, hold, press, by)))
            << "hold " << hold << (press ? " press " : " release ") << by;
      }
      one_further_crashes = one_further_crashes ||
                            !wins(fixture(GetParam()), moved(plan, hold, press, -slack - 1)) ||
                            !wins(fixture(GetParam()), moved(plan, hold, press, slack + 1));
    }
  }
  if (slack < static_cast<long>(tool::slack_examined)) {
    EXPECT_TRUE(one_further_crashes);
  }
}

// The share of wins check states is that of 4,000 slipped flights drawn here, within what the
// luck of 1,000 draws allows; and it is the same on every run.
TEST_P(Forgiveness, TheShareOfWinsIsThatOfRandomSlips) {
  const tool::check_result result = checked(GetParam());
  ASSERT_TRUE(result.plan);
  const tool::forgiveness& found = result.plan->forgiving;
  EXPECT_EQ(found.samples, 1000U);
  const double share = slipped_share(fixture(GetParam()), holds_of(*result.plan), 4000);
  const double spread = std::sqrt(share * (1 - share) * (1.0 / 1000 + 1.0 / 4000));
  EXPECT_NEAR(found.win_share, share, 4 * spread + 0.005);
  EXPECT_EQ(checked(GetParam()).plan->forgiving.win_share, found.win_share);
}

// The plan is at least as forgiving as the safest flight with the fewest presses, which check
// gives when it is not asked for forgiveness, by the share of wins of slips drawn here.
TEST_P(Forgiveness, ThePlanForgivesAtLeastAsMuchAsTheSafestFlight) {
  const tool::check_result forgiving = checked(GetParam());
  const tool::check_result safest = checked(GetParam(), false);
  ASSERT_TRUE(forgiving.plan && safest.plan);
  EXPECT_EQ(safest.plan->forgiving.samples, 0U);  // not measured
  EXPECT_TRUE(std::isnan(tool::difficulty(*safest.plan)));
  const double planned = slipped_share(fixture(GetParam()), holds_of(*forgiving.plan), 2000);
  const double safe = slipped_share(fixture(GetParam()), holds_of(*safest.plan), 2000);
  EXPECT_GE(planned, safe - 0.03) << "plan " << planned << ", safest " << safe;
}

INSTANTIATE_TEST_SUITE_P(Courses, Forgiveness, ::testing::Values("roomy", "gate", "gates", "hall"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

// A narrow hall asks for exact timing all the way to its end; a roomy course nowhere.
TEST(Forgiveness, TheTightStretchEndsWhereTheCourseStopsAskingForTiming) {
  const tool::forgiveness hall = checked("hall").plan->forgiving;
  EXPECT_GE(hall.tight_count, 5U);
  EXPECT_GT(hall.tight_to, 300.0F);  // well inside the hall, 200 to 400
  EXPECT_LE(hall.tight_to, 400.0F);
  EXPECT_LT(hall.tight_from, hall.tight_to);
  EXPECT_GT(hall.tight_ticks, 40U);
  EXPECT_EQ(checked("roomy").plan->forgiving.tight_count, 0U);
}

// A flight far longer than any level is planned but not flown a thousand times more, and the
// words say so rather than give figures of nothing.
TEST(Forgiveness, AVeryLongFlightIsNotMeasured) {
  const testing::temp_dir dir;
  const tool::check_result result = tool::check_level(level_of(200, {}), {0.05F, "."});
  ASSERT_TRUE(tool::won(result));
  EXPECT_EQ(result.plan->forgiving.samples, 0U);
  EXPECT_TRUE(std::isnan(tool::difficulty(*result.plan)));

  ASSERT_EQ(testing::run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const std::string words = testing::run_tool({"check", "level.lvl", "--speed", "0.05"}).out;
  EXPECT_NE(words.find("level.lvl: forgiveness at speed 0.05: not measured: the flight is too "
                       "long and crowded to fly again with slipped timing\n"),
            std::string::npos)
      << words;
  EXPECT_NE(words.find("level.lvl: slipped flights that crash at speed 0.05: not measured "
                       "(clearance "),
            std::string::npos)
      << words;
  EXPECT_EQ(words.find("% of flights win"), std::string::npos) << words;
}

}  // namespace
}  // namespace veltrask
