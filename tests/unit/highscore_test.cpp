// The ten-best table of a level: its file name, its bytes, where a new score goes, and what a
// failed write leaves behind.
#include "core/highscore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/error.h"
#include "core/main.h"
#include "score_entry.h"
#include "shell/shell.h"
#include "table_bytes.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

namespace fs = std::filesystem;

using entry = testing::table_entry_text;
using testing::enter_score;
using testing::table_bytes;

std::vector<std::string> folder_listing() {
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(fs::current_path())) {
    names.push_back(item.path().filename().string());
  }
  return names;
}

class Highscore : public ::testing::Test {
 protected:
  void SetUp() override {
    level_file_name = "random generated";
    std::strcpy(highscorer, "alice");
  }

  testing::temp_dir dir_;
};

TEST(HighscoreFileName, KeepsTheFolderAndCutsTheLastComponentAtItsFirstDot) {
  const struct {
    const char* level;
    const char* table;
  } cases[] = {
      {"random generated", "random generated.hgh"},
      {"levels/one.lvl", "levels/one.hgh"},
      {"./x.lvl", "./x.hgh"},
      {"a.b/c.lvl", "a.b/c.hgh"},
      {".hidden.lvl", "hidden.hgh"},
      {"", ".hgh"},
      {"...", ".hgh"},
      {"one.tar.lvl", "one.hgh"},
      {"/abs/dir/../lv.lvl", "/abs/dir/../lv.hgh"},
  };
  for (const auto& c : cases) EXPECT_EQ(highscore_file_name(c.level), c.table) << c.level;
}

TEST_F(Highscore, TheTableGoesBesideTheLevelFileWhichIsNotChanged) {
  fs::create_directory("levels");
  level_file_name = "levels/one.lvl";
  enter_score(5);
  EXPECT_TRUE(fs::exists("levels/one.hgh"));
  EXPECT_EQ(level_file_name, "levels/one.lvl");
}

// A first game on a level creates the table with the player on top, whatever the score, and nine
// fillers.
TEST_F(Highscore, AFirstGameCreatesTheTableWithThePlayerOnTop) {
  for (float first_score : {1234.0F, 0.0F, -40.0F}) {
    SCOPED_TRACE(::testing::Message() << "score " << first_score);
    fs::remove("random generated.hgh");

    const entry_result result = enter_score(first_score);

    std::vector<entry> expected = {{"alice", first_score}};
    expected.resize(10, {"Dravenkol", 0.0F});
    EXPECT_EQ(testing::read_file("random generated.hgh"), table_bytes(expected));
    EXPECT_EQ(result, entry_result::entered);
    EXPECT_EQ(ghigh, 1) << "the end screen says so";
  }
}

TEST_F(Highscore, NewFileLayoutByteForByte) {
  enter_score(1234);

  std::string expected("alice\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x00\x40\x9A\x44", 24);
  for (int i = 0; i < 9; ++i) {
    expected += std::string("Dravenkol\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24);
  }
  EXPECT_EQ(testing::read_file("random generated.hgh"), expected);
}

// The new score goes in front of the first entry with a strictly smaller score; the last entry
// drops out.
TEST_F(Highscore, InsertsInFrontOfTheFirstStrictlySmallerScore) {
  const std::vector<entry> table = {
      {"bob", 300},     {"carl", 200},    {"dana", 200},    {"erin", 100},    {"Dravenkol", 0},
      {"Dravenkol", 0}, {"Dravenkol", 0}, {"Dravenkol", 0}, {"Dravenkol", 0}, {"kim", -5},
  };
  const struct {
    float score;
    int place;  // -1: beats no entry
  } cases[] = {
      {400, 0}, {300, 1}, {250, 1}, {200, 3}, {101, 3}, {1, 4}, {0, 9}, {-5, -1}, {-6, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "score " << c.score);
    testing::write_file("random generated.hgh", table_bytes(table));

    const entry_result result = enter_score(c.score);

    std::vector<entry> expected = table;
    if (c.place >= 0) {
      expected.insert(expected.begin() + c.place, {"alice", c.score});
      expected.pop_back();
    }
    EXPECT_EQ(testing::read_file("random generated.hgh"), table_bytes(expected));
    EXPECT_EQ(result, c.place >= 0 ? entry_result::entered : entry_result::not_entered);
    EXPECT_EQ(ghigh, c.place >= 0 ? 1 : 0);
  }
}

// A short table is read as far as it goes; the missing records are empty names with score 0, and
// the table is written back whole.
TEST_F(Highscore, AShortTableIsRewrittenWhole) {
  const struct {
    std::vector<entry> old_entries;
    float score;
    std::vector<entry> expected_top;
  } cases[] = {
      {{{"bob", 50}, {"carl", 40}}, -1, {{"bob", 50}, {"carl", 40}}},
      {{{"bob", 50}, {"carl", 40}}, 45, {{"bob", 50}, {"alice", 45}, {"carl", 40}}},
      {{}, 3, {{"alice", 3}}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.old_entries.size() << " records, score " << c.score);
    testing::write_file("random generated.hgh", table_bytes(c.old_entries));

    enter_score(c.score);

    std::vector<entry> expected = c.expected_top;
    expected.resize(10, {"", 0.0F});
    EXPECT_EQ(testing::read_file("random generated.hgh"), table_bytes(expected));
  }
}

// A tick can crash and win at once, and a game's end can be acted on again with the same score:
// the game still enters the table once, and its end screen says so.
TEST_F(Highscore, OneGameRecordsItsScoreOnce) {
  testing::write_file("random generated.hgh", table_bytes({{"bob", 100},
                                                           {"carl", 10},
                                                           {"dana", 5},
                                                           {"erin", 4},
                                                           {"fay", 3},
                                                           {"gus", 2},
                                                           {"hal", 1},
                                                           {"ivy", 1},
                                                           {"jon", 1},
                                                           {"kim", 1}}));
  tick_report ended;
  ended.crashed = true;
  ended.won = true;
  ended.score = 20;

  act_on_tick(ended);
  act_on_tick(ended);

  EXPECT_EQ(testing::read_file("random generated.hgh"), table_bytes({{"bob", 100},
                                                                     {"alice", 20},
                                                                     {"carl", 10},
                                                                     {"dana", 5},
                                                                     {"erin", 4},
                                                                     {"fay", 3},
                                                                     {"gus", 2},
                                                                     {"hal", 1},
                                                                     {"ivy", 1},
                                                                     {"jon", 1}}));
  EXPECT_EQ(ghigh, 1);
}

// A won game resumed into a second win keeps one entry, at the best score it reached: moved up
// when the score rose, also when another game entered the table in between; kept as it is when
// the score fell (a negative speed rises towards 0 at each mark), so that no other entry is
// pushed out for the lower score and no slot is emptied. Each case is a game of its own, started
// from the start-of-process state like every test here.
struct resumed_game {
  const char* label;
  std::vector<entry> old_table;  // filled up with "Dravenkol" records; empty: no table at all
  const char* between;           // a player whose game ends between the two wins, or null
  std::vector<entry> expected;
  float first = 20;   // the first win's score
  float second = 80;  // the score after the resume
};

void PrintTo(const resumed_game& c, std::ostream* out) {
  *out << c.label;
}

std::vector<entry> named_650s(int count) {
  std::vector<entry> entries;
  for (int i = 0; i < count; ++i)
    entries.push_back({std::string("p").append(std::to_string(i)), 650});
  return entries;
}

std::vector<entry> after(entry first, std::vector<entry> rest) {
  rest.insert(rest.begin(), first);
  return rest;
}

const resumed_game resumed_games[] = {
    {"Plain", {{"bob", 100}, {"carl", 50}}, nullptr, {{"bob", 100}, {"alice", 80}, {"carl", 50}}},
    {"AnotherGameBetween",
     {{"bob", 100}, {"carl", 50}},
     "dana",
     {{"bob", 100}, {"alice", 80}, {"carl", 50}, {"dana", 30}}},
    {"FirstWinDidNotEnter",
     std::vector<entry>(10, {"bob", 50}),
     nullptr,
     {{"alice", 80},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50},
      {"bob", 50}}},
    {"MovesToTheTop",
     {{"bob", 60}, {"carl", 50}},
     nullptr,
     {{"alice", 80}, {"bob", 60}, {"carl", 50}}},
    {"FallingScoreAtAFullTableKeepsTheBest", named_650s(10), nullptr,
     after({"alice", 700}, named_650s(9)), 700, 537},
    {"FallingScoreWithoutATableKeepsTheBest", {}, nullptr, {{"alice", 20}}, 20, 0},
    {"FallingScoreWithAnotherGameBetween",
     {{"bob", 100}, {"carl", 50}},
     "dana",
     {{"bob", 100}, {"carl", 50}, {"alice", 40}, {"dana", 30}},
     40,
     10},
};

// Another player's game that ends with `score`, in a process of its own as another game runs.
void another_game_ends(const char* name, float score) {
  std::fflush(stdout);
  const pid_t game = fork();
  if (game == 0) {
    std::snprintf(highscorer, sizeof highscorer, "%s", name);
    _exit(enter_score(score) == entry_result::given_up ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(game, &status, 0), game);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other game failed";
}

class ResumedGame : public Highscore, public ::testing::WithParamInterface<resumed_game> {};

TEST_P(ResumedGame, KeepsOneEntryWithTheBestScore) {
  const resumed_game& c = GetParam();
  if (!c.old_table.empty()) {
    std::vector<entry> old = c.old_table;
    old.resize(10, {"Dravenkol", 0});
    testing::write_file("random generated.hgh", table_bytes(old));
  }
  tick_report won;
  won.won = true;
  won.score = c.first;
  act_on_tick(won);
  if (c.between != nullptr) another_game_ends(c.between, 30);
  won.score = c.second;
  act_on_tick(won);  // resumed and won again
  act_on_tick(won);  // the same score again changes nothing

  std::vector<entry> expected = c.expected;
  expected.resize(10, {"Dravenkol", 0});
  EXPECT_EQ(testing::read_file("random generated.hgh"), table_bytes(expected));
  EXPECT_EQ(ghigh, 1);
}

INSTANTIATE_TEST_SUITE_P(Highscore, ResumedGame, ::testing::ValuesIn(resumed_games),
                         [](const ::testing::TestParamInfo<resumed_game>& info) {
                           return std::string(info.param.label);
                         });

TEST_F(Highscore, ATableInAMissingFolderCannotBeCreated) {
  level_file_name = "nowhere/one.lvl";
  try {
    enter_score(10);
    FAIL() << "the write returned";
  } catch (const fatal_error& failure) {
    EXPECT_EQ(failure.message,
              "Can't open highscore file for writing! nowhere/one.hgh: No such file or directory");
  }
  EXPECT_TRUE(folder_listing().empty());
}

TEST_F(Highscore, ATableThatIsAFolderIsLeftAlone) {
  fs::create_directory("random generated.hgh");
  try {
    enter_score(10);
    FAIL() << "the write returned";
  } catch (const fatal_error& failure) {
    EXPECT_NE(failure.message.find("random generated.hgh"), std::string::npos) << failure.message;
  }
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"random generated.hgh"});
  EXPECT_TRUE(fs::is_directory("random generated.hgh"));
  EXPECT_TRUE(fs::is_empty("random generated.hgh"));
}

// A table name that cannot be opened (here a link to itself, which stops root too) is not taken
// for a missing one, nor replaced: a link there is refused, whatever it leads to.
TEST_F(Highscore, ALinkThatLeadsNowhereIsNotReplaced) {
  fs::create_symlink("random generated.hgh", "random generated.hgh");
  try {
    enter_score(10);
    FAIL() << "the write returned";
  } catch (const fatal_error& failure) {
    EXPECT_EQ(failure.message,
              "Can't open highscore file for writing! random generated.hgh: it is a symbolic "
              "link, and the table is never written through a link; the file it leads to is left "
              "as it is. Remove the link to keep scores here");
  }
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"random generated.hgh"});
  EXPECT_TRUE(fs::is_symlink("random generated.hgh"));
  EXPECT_EQ(ghigh, 0);
}

// A write that fails half-way (here: the file-size limit, which binds root too) must not cost the
// old table.
TEST_F(Highscore, AFailedWriteLeavesTheOldTableUnchanged) {
  const std::string old_table = table_bytes({{"bob", 300},
                                             {"carl", 200},
                                             {"", 0},
                                             {"", 0},
                                             {"", 0},
                                             {"", 0},
                                             {"", 0},
                                             {"", 0},
                                             {"", 0},
                                             {"", 0}});
  testing::write_file("random generated.hgh", old_table);

  std::signal(SIGXFSZ, SIG_IGN);  // let the write fail instead of ending the process
  rlimit limits{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limits), 0);
  rlimit small = limits;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    enter_score(250);
  } catch (const fatal_error& failure) {
    message = failure.message;
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limits), 0);

  EXPECT_NE(message.find("random generated.hgh"), std::string::npos) << message;
  EXPECT_EQ(testing::read_file("random generated.hgh"), old_table);
  EXPECT_EQ(folder_listing(), std::vector<std::string>{"random generated.hgh"});
}

}  // namespace
}  // namespace veltrask
