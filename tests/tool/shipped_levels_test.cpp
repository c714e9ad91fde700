// The shipped levels can be won at speed 2: each is flown from its own folder, as the game is
// started to play it, with the game's loader, keys and tick, by a fixed sequence of space presses.
// The plans are the winning flights `veltrask3d-level check` prints for each level.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine.h"
#include "fake_texture.h"
#include "fake_view.h"
#include "keyboard.h"
#include "loadlevel.h"
#include "main.h"
#include "shell.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

struct flight {
  std::string level;
  std::vector<std::pair<int, int>> held;  // first and last tick of each span with space held
  std::vector<std::string> textures;      // the texture files the level loads, in order
};

// Test names and failures show the level's name rather than the record's bytes.
void PrintTo(const flight& plan, std::ostream* out) {
  *out << plan.level;
}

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

// Easiest first, as levels/CMakeLists.txt lists them.
const flight shipped_flights[] = {
    // A few walls to learn the space key on.
    {"easy",
     {{1, 1}, {16, 16}, {24, 57}, {80, 80}, {88, 88}, {96, 97}, {105, 190}, {213, 291}},
     {}},
    // Textured blocks, every texture loaded once per box.
    {"quarry",
     {{1, 1}, {10, 49}, {75, 172}, {187, 223}, {251, 251}, {259, 328}, {345, 392}},
     {"stone.rgb", "crate.rgb", "stone.rgb", "ice.rgb", "crate.rgb", "stone.rgb", "ice.rgb"}},
    // One gap in each wall, higher and lower in turn, threaded across two speed rises.
    {"gates",
     {{1, 1},
      {21, 21},
      {31, 75},
      {80, 140},
      {170, 170},
      {178, 272},
      {298, 299},
      {307, 434},
      {458, 530}},
     {}},
    // Long textured halls: short taps of space hold the height between floor and ceiling.
    {"hall",
     {{1, 1},     {21, 21},   {30, 59},   {64, 65},   {73, 73},   {81, 82},   {90, 90},
      {98, 98},   {106, 107}, {115, 115}, {123, 124}, {132, 132}, {140, 140}, {148, 149},
      {157, 157}, {165, 166}, {174, 174}, {182, 182}, {190, 191}, {199, 199}, {207, 208},
      {216, 216}, {224, 224}, {232, 233}, {241, 241}, {249, 250}, {258, 271}, {287, 323},
      {330, 330}, {338, 338}, {346, 347}, {355, 355}, {363, 364}, {373, 375}, {383, 383},
      {391, 392}, {400, 400}, {408, 408}, {416, 417}, {425, 425}, {433, 434}, {442, 442},
      {450, 467}, {491, 512}, {520, 520}, {528, 528}, {536, 537}, {545, 545}, {553, 554},
      {562, 562}, {570, 570}, {578, 579}, {587, 587}, {595, 596}, {604, 604}, {612, 612},
      {620, 621}, {629, 669}, {677, 678}, {686, 686}, {694, 694}, {702, 703}, {711, 711},
      {719, 720}, {728, 728}, {736, 749}, {769, 780}, {783, 783}, {791, 792}, {800, 800},
      {808, 808}, {816, 829}},
     runs({{"brick.rgb", 20},
           {"metal.rgb", 20},
           {"brick.rgb", 20},
           {"metal.rgb", 18},
           {"brick.rgb", 12}})},
    // A corridor of steps up and down: climb each step before it comes.
    {"stairs",
     {{1, 1},     {22, 22},   {29, 29},   {32, 74},   {79, 80},   {88, 88},   {96, 104},
      {110, 110}, {118, 119}, {127, 134}, {139, 140}, {148, 148}, {156, 166}, {174, 175},
      {183, 192}, {199, 199}, {207, 215}, {221, 222}, {230, 239}, {246, 246}, {254, 254},
      {266, 270}, {281, 287}, {302, 308}, {322, 326}, {338, 341}, {355, 359}, {372, 372},
      {380, 380}, {392, 392}, {400, 400}, {412, 412}, {424, 426}, {436, 438}, {452, 454},
      {467, 469}, {482, 483}, {491, 491}, {499, 505}, {511, 512}, {520, 520}, {528, 536},
      {544, 545}, {553, 561}, {569, 570}, {578, 586}, {594, 594}, {602, 611}, {619, 619},
      {627, 633}, {639, 640}, {648, 655}, {662, 662}, {670, 677}, {684, 684}, {692, 698},
      {703, 711}},
     runs({{"stone.rgb", 12}, {"brick.rgb", 28}, {"stone.rgb", 20}})},
    // Spikes from roof and floor along a winding way.
    {"caves",
     {{1, 1},     {19, 19},   {26, 71},   {78, 86},   {99, 104},  {114, 114}, {119, 120},
      {128, 145}, {161, 177}, {185, 187}, {199, 199}, {207, 218}, {242, 260}, {274, 274},
      {279, 280}, {290, 300}, {312, 323}, {329, 334}, {341, 348}, {355, 360}, {368, 372},
      {381, 384}, {392, 393}, {400, 470}, {486, 491}, {508, 509}, {521, 524}, {538, 547},
      {559, 559}, {564, 564}, {574, 576}, {589, 594}, {608, 609}, {616, 616}, {623, 628},
      {633, 637}, {643, 647}, {651, 656}, {661, 665}, {671, 676}, {682, 686}, {690, 695},
      {700, 705}, {712, 714}, {719, 730}, {745, 747}, {766, 768}, {783, 784}, {791, 791},
      {796, 800}, {804, 808}, {814, 818}, {824, 829}, {834, 875}},
     {}},
    // Walls flown through, gaps smaller than drawn, posts beside the way that block it.
    {"mirage",
     {{1, 1},     {6, 7},     {29, 29},   {37, 38},   {46, 46},   {54, 100},
      {106, 106}, {114, 115}, {135, 197}, {219, 219}, {227, 228}, {236, 236},
      {244, 244}, {252, 253}, {261, 261}, {269, 270}, {278, 356}, {376, 437},
      {461, 490}, {497, 556}, {583, 640}, {659, 722}, {743, 823}},
     {}},
    // Gaps ever narrower.
    {"funnel",
     {{1, 1},
      {4, 56},
      {82, 172},
      {199, 260},
      {284, 352},
      {362, 419},
      {448, 550},
      {577, 664},
      {686, 766},
      {789, 818},
      {840, 866},
      {874, 893}},
     {}},
    // Long climbs over slopes, dives under overhangs.
    {"canyon",
     {{1, 1},
      {22, 22},
      {32, 236},
      {278, 298},
      {303, 304},
      {312, 312},
      {320, 320},
      {328, 490},
      {526, 527},
      {535, 544},
      {551, 551},
      {559, 560},
      {568, 568},
      {576, 732},
      {762, 769},
      {777, 777},
      {785, 858},
      {885, 937}},
     {}},
    // Every climb, dive and gap across a speed mark.
    {"marks",
     {{1, 1},     {23, 24},   {38, 38},   {46, 46},   {54, 55},   {63, 63},
      {71, 72},   {80, 207},  {226, 259}, {265, 265}, {273, 274}, {282, 282},
      {290, 290}, {298, 301}, {330, 330}, {338, 338}, {346, 383}, {391, 425},
      {448, 475}, {481, 549}, {552, 552}, {560, 602}, {631, 632}, {640, 640},
      {648, 648}, {656, 699}, {707, 795}, {826, 896}, {901, 904}, {921, 924}},
     runs({{"hazard.rgb", 13}})},
    // The longest: 30 seconds, the speed rising to 10.
    {"gauntlet",
     {{1, 1},     {18, 18},   {21, 21},    {24, 65},     {82, 141},    {170, 272},   {297, 335},
      {341, 341}, {349, 350}, {358, 358},  {366, 366},   {374, 375},   {383, 383},   {391, 392},
      {400, 418}, {424, 424}, {432, 450},  {472, 485},   {489, 490},   {498, 498},   {506, 507},
      {516, 623}, {654, 656}, {664, 664},  {672, 672},   {680, 681},   {689, 689},   {697, 714},
      {730, 807}, {823, 831}, {837, 838},  {846, 846},   {854, 854},   {862, 863},   {871, 882},
      {889, 889}, {897, 898}, {906, 906},  {914, 914},   {922, 928},   {934, 935},   {943, 943},
      {951, 961}, {980, 989}, {996, 1003}, {1016, 1050}, {1063, 1068}, {1087, 1107}, {1117, 1175}},
     runs({{"metal.rgb", 20}, {"hazard.rgb", 6}, {"brick.rgb", 36}})},
};

class ShippedLevel : public ::testing::TestWithParam<flight> {};

TEST_P(ShippedLevel, IsWonAtSpeedTwo) {
  fly(GetParam());
}

// What `check` says of a shipped level holds in the game: its winning flight, flown through the
// real tick, wins at the tick it names.
TEST_P(ShippedLevel, TheFlightCheckPrintsWinsAtTheTickItStates) {
  const flight& shipped = GetParam();
  const std::string path = testing::built_levels() + "/" + shipped.level + ".lvl";
  const auto report = testing::run_tool({"check", path, "--textures", testing::built_levels()});
  ASSERT_EQ(report.status, 0) << report.out << report.err;
  const auto [held, ticks] = plan_of(report.out);
  ASSERT_GT(ticks, 0) << report.out;
  testing::ticks_waited = 0;
  EXPECT_EQ(fly({shipped.level, held, shipped.textures}), ticks) << report.out;
}

INSTANTIATE_TEST_SUITE_P(Flights, ShippedLevel, ::testing::ValuesIn(shipped_flights),
                         [](const ::testing::TestParamInfo<flight>& info) {
                           return info.param.level;
                         });

}  // namespace
}  // namespace veltrask
