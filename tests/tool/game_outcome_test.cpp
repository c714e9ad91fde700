// What `play` tells of a game it kept quiet: the game's own ticks, run here with their trace
// lines caught in a file, read back into the ticks flown and the end, and the distance and score
// flown again from the tick count, which must be the game's own to the last bit.
#include "play/game_outcome.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/engine.h"
#include "level_files.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask::tool {
namespace {

// Standard output into the file `path` while in scope, as `play` hands the game its log.
class stdout_to_file {
 public:
  explicit stdout_to_file(const std::string& path) : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(file, STDOUT_FILENO);
    close(file);
  }
  ~stdout_to_file() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  stdout_to_file(const stdout_to_file&) = delete;
  stdout_to_file& operator=(const stdout_to_file&) = delete;

 private:
  int saved_;
};

game_trace trace_of(const std::string& log, bool tunnel) {
  game_trace trace;
  trace.tunnel = tunnel;
  std::istringstream lines(testing::read_file(log));
  for (std::string line; std::getline(lines, line);) read_trace_line(trace, line);
  return trace;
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

class TraceOfAGame : public ::testing::TestWithParam<level_case> {};

// Long flights cross many 350-unit marks, at which the speed and with it the score's factor rise.
TEST_P(TraceOfAGame, TellsTheGamesOwnTicksDistanceScoreAndEnd) {
  const level_case c = GetParam();
  testing::temp_dir dir;
  std::vector<box_record> walls;
  if (c.box_from != c.box_to) {
    walls.push_back(testing::record_of(
        QUAD_COLOR, testing::make_box(-20, 20, -1e7F, 1e7F, c.box_from, c.box_to)));
  }
  long ran = 0;
  {
    const stdout_to_file log("game.log");
    start_level(level_bytes(testing::make_box(-20, 20, -1e7F, 1e7F, 0, c.far_end), walls),
                c.speed);
    ran = run_ticks(c.most);
  }
  const game_trace trace = trace_of("game.log", false);
  EXPECT_EQ(trace.ticks, ran);
  EXPECT_EQ(trace.crashed, c.crashed);
  EXPECT_EQ(trace.won, c.won);
  EXPECT_TRUE(trace.error.empty());
  const flight_end end = flight_after(c.speed, trace.ticks);
  EXPECT_EQ(end.distance, camera.z);
  EXPECT_EQ(end.score, shown_score());
}

INSTANTIATE_TEST_SUITE_P(
    Levels, TraceOfAGame,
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

// The tunnel traces its ticks with other lines: each one counted once, and its crash seen.
TEST(TraceOfAGame, CountsTheTunnelsTicksAndItsCrash) {
  testing::temp_dir dir;
  long ran = 0;
  {
    const stdout_to_file log("game.log");
    random_level = 1;
    level_file_name = "random generated";
    _pwr_ = 2.0F;
    std::strcpy(highscorer, "pilot");
    std::srand(5);
    generate_level();
    reset_game_state();
    _pause_ = 0;
    ran = run_ticks(2000);  // falling, the flight ends on the floor
  }
  ASSERT_EQ(gover, 1);
  const game_trace trace = trace_of("game.log", true);
  EXPECT_EQ(trace.ticks, ran);
  EXPECT_TRUE(trace.crashed);
  EXPECT_EQ(flight_after(2.0F, trace.ticks).distance, camera.z);
}

TEST(TraceOfAGame, KeepsTheFirstErrorMessage) {
  game_trace trace;
  read_trace_line(trace, "[*] Level loaded.");
  read_trace_line(trace, "[E] Can't open highscore file for writing!");
  read_trace_line(trace, "[E] a later one");
  EXPECT_EQ(trace.error, "Can't open highscore file for writing!");
}

struct summary_case {
  game_trace trace;
  game_exit exit;
  std::optional<int> place;
  const char* line;
};

TEST(GameSummary, SaysHowTheGameEndedInOneLine) {
  // 20 ticks at speed 2: distance 40, score 80.
  const summary_case cases[] = {
      {{false, 20, true, false, ""},
       {quit_status, 0},
       3,
       "gates: crashed at distance 40, score 80, 3rd in the ten best"},
      {{false, 20, false, true, ""},
       {quit_status, 0},
       1,
       "gates: won at distance 40, score 80, 1st in the ten best"},
      {{false, 20, false, true, ""},
       {quit_status, 0},
       10,
       "gates: won at distance 40, score 80, 10th in the ten best"},
      // The screen shows a crash when one tick both crashes and passes the far end.
      {{false, 20, true, true, ""},
       {quit_status, 0},
       std::nullopt,
       "gates: crashed at distance 40, score 80, not among the ten best"},
      {{false, 20, true, false, "Can't open highscore file for writing!"},
       {1, 0},
       std::nullopt,
       "gates: error: Can't open highscore file for writing! (the game's log: g.log)"},
      {{false, 20, false, false, ""},
       {quit_status, 0},
       std::nullopt,
       "gates: quit at distance 40, score 80 (a game quit before its end is not recorded)"},
      {{false, 0, false, false, ""},
       {quit_status, 0},
       std::nullopt,
       "gates: quit before the flight began"},
      {{false, 20, false, false, ""},
       {0, 9},
       std::nullopt,
       "gates: the game was ended by signal 9 (Killed) at distance 40, score 80 (the game's "
       "log: g.log)"},
      {{false, 0, false, false, ""},
       {1, 0},
       std::nullopt,
       "gates: the game ended with status 1 (the game's log: g.log)"},
  };
  for (const summary_case& c : cases) {
    EXPECT_EQ(game_summary("gates", c.trace, 2.0F, c.exit, c.place, "g.log"), c.line);
  }
}

}  // namespace
}  // namespace veltrask::tool
