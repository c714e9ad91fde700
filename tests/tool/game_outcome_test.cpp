// What `play` tells of a game it kept quiet: the game's own ticks, run here with their events
// written as the game writes them into its channel, read back into the ticks flown, the end, the
// distance and score, which must be the game's own to the last bit, and the table's answer.
#include "play/game_outcome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/events.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "format/event_format.h"
#include "format/table_format.h"
#include "level_files.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask::tool {
namespace {

// The lines the game writes into its channel, kept as the launcher's file keeps them.
std::string channel_file;

void listen_as_the_channel() {
  channel_file.clear();
  listen_to_events([](const std::vector<game_event>& events) {
    for (const game_event& event : events) channel_file += encode_event(event);
  });
}

game_outcome outcome_of(const std::string& lines) {
  game_outcome outcome;
  std::istringstream stream(lines);
  for (std::string line; std::getline(stream, line);) read_event_line(outcome, line);
  return outcome;
}

// Starts a level-file game at `speed` on `bytes`, as "SPEED pilot one.lvl" does, unpaused.
void start_level(const std::string& bytes, float speed) {
  testing::write_file("one.lvl", bytes);
  random_level = 0;
  level_file_name = "one.lvl";
  _pwr_ = speed;
  std::strcpy(highscorer, "pilot");
  loadlevel();
  reset_game_state();
  _pause_ = 0;
}

// Runs ticks until the game pauses itself or `most` have run; returns how many ran.
long run_ticks(long most) {
  long ran = 0;
  while (ran < most && _pause_ == 0) {
    run_tick();
    ++ran;
  }
  return ran;
}

int shown_score() {
  return std::atoi(score + std::strlen("Score: "));
}

struct level_case {
  const char* what;
  float speed;
  float box_from, box_to;  // a wall across the course between these distances; none if equal
  float far_end;
  long most;  // ticks at most
  bool crashed, won;
};

class EventsOfAGame : public ::testing::TestWithParam<level_case> {};

// Long flights cross many 350-unit marks, at which the speed and with it the score's factor rise.
TEST_P(EventsOfAGame, TellsTheGamesOwnTicksDistanceScoreAndEnd) {
  const level_case c = GetParam();
  testing::temp_dir dir;
  std::vector<box_record> walls;
  if (c.box_from != c.box_to) {
    walls.push_back(testing::record_of(
        QUAD_COLOR, testing::make_box(-20, 20, -1e7F, 1e7F, c.box_from, c.box_to)));
  }
  start_level(level_bytes(testing::make_box(-20, 20, -1e7F, 1e7F, 0, c.far_end), walls), c.speed);
  listen_as_the_channel();
  const long ran = run_ticks(c.most);
  const game_outcome outcome = outcome_of(channel_file);
  EXPECT_EQ(outcome.ticks, ran);
  EXPECT_EQ(outcome.crashed, c.crashed);
  EXPECT_EQ(outcome.won, c.won);
  EXPECT_TRUE(outcome.error.empty());
  EXPECT_EQ(outcome.distance, camera.z);
  EXPECT_EQ(outcome.score, shown_score());
  const bool ended = c.crashed || c.won;
  if (ended) {
    EXPECT_EQ(outcome.end_distance, camera.z);
    EXPECT_EQ(outcome.end_score, shown_score());
  }
  // The first score of a level makes its table.
  EXPECT_EQ(outcome.place, ended ? std::optional<int>(1) : std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, EventsOfAGame,
    ::testing::Values(level_case{"long flight at 2", 2.0F, 0, 0, 1e6F, 3000, false, false},
                      level_case{"long flight at 0.5", 0.5F, 0, 0, 1e6F, 3000, false, false},
                      level_case{"long flight at 3.7", 3.7F, 0, 0, 1e6F, 3000, false, false},
                      level_case{"backwards", -1.0F, 0, 0, 1e6F, 500, false, false},
                      level_case{"crash into a wall", 2.0F, 700, 720, 1e6F, 3000, true, false},
                      level_case{"win past the far end", 2.5F, 0, 0, 1000, 3000, false, true},
                      // The tick past the far end is inside the wall too.
                      level_case{"crash at the far end", 2.0F, 1000, 1100, 1000, 3000, true, true}),
    [](const ::testing::TestParamInfo<level_case>& info) {
      std::string name = info.param.what;
      for (char& ch : name) {
        if (std::isalnum(static_cast<unsigned char>(ch)) == 0) ch = '_';
      }
      return name;
    });

// The tunnel's ticks and its crash, as a level file's.
TEST(EventsOfAGame, TellTheTunnelsTicksAndItsCrash) {
  testing::temp_dir dir;
  random_level = 1;
  level_file_name = "random generated";
  _pwr_ = 2.0F;
  std::strcpy(highscorer, "pilot");
  std::srand(5);
  generate_level();
  reset_game_state();
  _pause_ = 0;
  listen_as_the_channel();
  const long ran = run_ticks(2000);  // falling, the flight ends on the floor
  ASSERT_EQ(gover, 1);
  const game_outcome outcome = outcome_of(channel_file);
  EXPECT_EQ(outcome.ticks, ran);
  EXPECT_TRUE(outcome.crashed);
  EXPECT_EQ(outcome.end_distance, camera.z);
  EXPECT_NE(channel_file.find("\ncrash hit=tunnel\n"), std::string::npos);
}

// A won game that is resumed and quit keeps the end it had; one that ends again takes the later
// end and the table's later answer. A waiting write is answered later.
TEST(EventsOfAGame, TheLastEndAndTheTablesLastAnswerCount) {
  const game_outcome resumed = outcome_of(
      "tick n=10 held=0 distance=20 height=0 speed=2 score=40\nwin\n"
      "table answer=waiting score=40\ntable answer=entered rank=4 score=40\nresume\n"
      "tick n=11 held=0 distance=22 height=0 speed=2 score=44\nquit\n");
  EXPECT_TRUE(resumed.won);
  EXPECT_EQ(resumed.ticks, 11);
  EXPECT_EQ(resumed.end_distance, 20.0F);
  EXPECT_EQ(resumed.end_score, 40.0F);
  EXPECT_EQ(resumed.distance, 22.0F);
  EXPECT_EQ(resumed.place, 4);

  const game_outcome again = outcome_of(
      "tick n=10 held=0 distance=20 height=0 speed=2 score=40\nwin\n"
      "table answer=entered rank=4 score=40\n"
      "tick n=11 held=0 distance=22 height=0 speed=2 score=44\nwin\n"
      "table answer=not-entered score=44\n"
      "tick n=12 held=0 distance=24 height=0 speed=2 score=48\ncrash hit=below\n"
      "table answer=given-up score=48\n"
      // A line the game could not end is never handed over; lines of no event are skipped.
      "[D] Crashed\nerror\n");
  EXPECT_TRUE(again.won);
  EXPECT_TRUE(again.crashed);
  EXPECT_EQ(again.end_distance, 24.0F);
  EXPECT_EQ(again.end_score, 48.0F);
  EXPECT_FALSE(again.place);
  EXPECT_TRUE(again.table_held);
  EXPECT_TRUE(again.error.empty());
  EXPECT_EQ(game_summary("gates", again, {quit_status, 0}, "g.log"),
            "gates: crashed at distance 24, score 48, not written to the ten-best table (another "
            "program held it)");
}

TEST(EventsOfAGame, KeepTheFirstErrorMessage) {
  const game_outcome outcome = outcome_of(
      "error message=Can't open highscore file for writing! x: denied\n"
      "error message=a later one\n");
  EXPECT_EQ(outcome.error, "Can't open highscore file for writing! x: denied");
}

// 20 ticks at speed 2: distance 40, score 80; an end there too.
game_outcome flown(long ticks, bool crashed, bool won, std::optional<int> place,
                   const std::string& error = "") {
  game_outcome outcome;
  outcome.ticks = ticks;
  outcome.crashed = crashed;
  outcome.won = won;
  outcome.distance = outcome.end_distance = 2.0F * static_cast<float>(ticks);
  outcome.score = outcome.end_score = 2.0F * outcome.distance;
  outcome.place = place;
  outcome.error = error;
  return outcome;
}

struct summary_case {
  game_outcome outcome;
  game_exit exit;
  const char* line;
};

TEST(GameSummary, SaysHowTheGameEndedInOneLine) {
  game_outcome won_and_flown_on = flown(22, false, true, 2);
  won_and_flown_on.end_distance = 40.0F;
  won_and_flown_on.end_score = 80.0F;
  const summary_case cases[] = {
      {flown(20, true, false, 3),
       {quit_status, 0},
       "gates: crashed at distance 40, score 80, 3rd in the ten best"},
      {flown(20, false, true, 1),
       {quit_status, 0},
       "gates: won at distance 40, score 80, 1st in the ten best"},
      {flown(20, false, true, 10),
       {quit_status, 0},
       "gates: won at distance 40, score 80, 10th in the ten best"},
      // The screen shows a crash when one tick both crashes and passes the far end.
      {flown(20, true, true, std::nullopt),
       {quit_status, 0},
       "gates: crashed at distance 40, score 80, not among the ten best"},
      // A won game resumed and quit: the end it recorded.
      {won_and_flown_on,
       {quit_status, 0},
       "gates: won at distance 40, score 80, 2nd in the ten best"},
      {flown(20, true, false, std::nullopt, "Can't open highscore file for writing!"),
       {1, 0},
       "gates: error: Can't open highscore file for writing! (the game's log: g.log)"},
      {flown(20, false, false, std::nullopt),
       {quit_status, 0},
       "gates: quit at distance 40, score 80 (a game quit before its end is not recorded)"},
      {flown(0, false, false, std::nullopt),
       {quit_status, 0},
       "gates: quit before the flight began"},
      {flown(20, false, false, std::nullopt),
       {0, 9},
       "gates: the game was ended by signal 9 (Killed) at distance 40, score 80 (the game's "
       "log: g.log)"},
      {flown(0, false, false, std::nullopt),
       {1, 0},
       "gates: the game ended with status 1 (the game's log: g.log)"},
  };
  for (const summary_case& c : cases) {
    EXPECT_EQ(game_summary("gates", c.outcome, c.exit, "g.log"), c.line);
  }
}

// "your first score here" in place of a place that says nothing: the game's own tables, built
// as the game builds them (a new table padded with zero fillers, then entries put in).
TEST(GameSummary, AFirstScoreAboveOnlyFillersIsToldAsSuch) {
  const highscore_table alone = new_highscore_table("ann", 44);
  EXPECT_TRUE(first_score_in(alone, 1, "ann"));
  EXPECT_FALSE(first_score_in(alone, 2, "ann")) << "a filler's place";
  EXPECT_FALSE(first_score_in(alone, 0, "ann"));
  EXPECT_FALSE(first_score_in(alone, 11, "ann"));

  highscore_table behind_another = alone;
  insert_highscore(behind_another, "bob", 30);
  EXPECT_TRUE(first_score_in(behind_another, 2, "bob")) << "bob's first, with fillers below";
  highscore_table above_another = alone;
  insert_highscore(above_another, "bob", 50);
  EXPECT_FALSE(first_score_in(above_another, 1, "bob")) << "ann's score is below bob's";
  highscore_table behind_own = alone;
  insert_highscore(behind_own, "ann", 30);
  EXPECT_FALSE(first_score_in(behind_own, 2, "ann")) << "ann's own earlier score is above";
  // A zero score entered by a player is no filler: its name is the player's.
  highscore_table zero_below = new_highscore_table("cy", 0);
  insert_highscore(zero_below, "dee", 10);
  EXPECT_FALSE(first_score_in(zero_below, 1, "dee"));

  game_outcome first = flown(20, true, false, 1);
  first.first_score = true;
  EXPECT_EQ(game_summary("gates", first, {quit_status, 0}, "g.log"),
            "gates: crashed at distance 40, score 80, your first score here");
}

}  // namespace
}  // namespace veltrask::tool
