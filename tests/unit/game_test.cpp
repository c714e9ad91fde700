// The start-up, acting and quit that both builds share: a level that would be its own table is
// refused before any window opens, the level loads only once the window is there, an end's
// score goes into the table between the platform's calls around it, and Q ends the process with
// status 39, giving up a score that waits for the table.
#include "shell/game.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/main.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

std::vector<std::string> calls_made;  // the platform calls, in order

void start(const std::vector<const char*>& args, platform_calls calls) {
  std::vector<char*> argv;
  for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
  argv.push_back(nullptr);
  start_game(static_cast<int>(args.size()), argv.data(), calls);
}

platform_calls recording_calls() {
  calls_made.clear();
  platform_calls calls;
  calls.open_window = [](char** argv) {
    calls_made.push_back(std::string("open_window ") + argv[0] +
                         (level_first ? " after the level" : " before the level"));
  };
  calls.before_table_write = [] { calls_made.emplace_back("before_table_write"); };
  calls.after_table_write = [] { calls_made.emplace_back("after_table_write"); };
  calls.after_act = [] { calls_made.emplace_back("after_act"); };
  return calls;
}

TEST(StartGame, OpensTheWindowThenLoadsTheLevelAndWaitsPausedAtTheStart) {
  const testing::temp_dir dir;
  start({"veltrask3d", "3", "ann"}, recording_calls());

  EXPECT_EQ(calls_made, std::vector<std::string>{"open_window veltrask3d before the level"});
  EXPECT_NE(level_first, nullptr);
  EXPECT_STREQ(highscorer, "ann");
  EXPECT_EQ(_pwr_, 3.0F);
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(camera.z, 0.0F);
}

TEST(StartGame, ALevelThatWouldBeItsOwnTableIsRefusedBeforeAnyWindow) {
  const testing::temp_dir dir;
  testing::write_file("x.hgh", "level");
  EXPECT_THROW(start({"veltrask3d", "2", "ann", "x.hgh"}, recording_calls()), fatal_error);
  EXPECT_TRUE(calls_made.empty());
  EXPECT_EQ(testing::read_file("x.hgh"), "level");
}

// Another program's hold on the table file at `path`.
struct holder {
  explicit holder(const char* path) : fd(open(path, O_RDONLY | O_CLOEXEC)) {
    EXPECT_EQ(flock(fd, LOCK_SH), 0);
  }
  ~holder() { release(); }
  holder(const holder&) = delete;
  holder& operator=(const holder&) = delete;
  void release() {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  int fd;
};

tick_report crash(float score) {
  tick_report report;
  report.ran = true;
  report.crashed = true;
  report.score = score;
  return report;
}

TEST(Act, AnEndIsWrittenBetweenThePlatformsCallsAroundTheTable) {
  const testing::temp_dir dir;
  start({"veltrask3d", "2", "ann"}, recording_calls());
  calls_made.clear();

  act(tick_report{});
  act(crash(40));

  EXPECT_EQ(calls_made, (std::vector<std::string>{"after_act", "before_table_write",
                                                  "after_table_write", "after_act"}));
  EXPECT_EQ(ghigh, 1);
}

// While another program holds the table, the write is not done: the platform hears of it once
// a later try gets it in.
TEST(Act, AWaitingWriteIsDoneWhenARetryGetsItIn) {
  const testing::temp_dir dir;
  start({"veltrask3d", "2", "ann"}, recording_calls());
  act(crash(40));  // the first table
  reset_score_record();
  holder other("random generated.hgh");
  calls_made.clear();

  act(crash(50));
  retry_table_write();
  EXPECT_EQ(calls_made, (std::vector<std::string>{"before_table_write", "after_act"}));
  EXPECT_TRUE(table_write_waiting());

  other.release();
  retry_table_write();
  retry_table_write();  // nothing waits any more
  EXPECT_EQ(calls_made,
            (std::vector<std::string>{"before_table_write", "after_act", "after_table_write"}));
  EXPECT_FALSE(table_write_waiting());
}

TEST(ActDeathTest, QuitEndsWithStatus39AndGivesUpAWaitingScore) {
  const testing::temp_dir dir;
  start({"veltrask3d", "2", "ann"}, recording_calls());
  act(crash(40));
  reset_score_record();
  const std::string table = testing::read_file("random generated.hgh");
  holder other("random generated.hgh");
  act(crash(50));
  ASSERT_TRUE(table_write_waiting());

  tick_report quit;
  quit.quit = true;
  EXPECT_EXIT(act(quit), ::testing::ExitedWithCode(39),
              "your score 50 was not written to the highscore table random generated.hgh: the "
              "game was quit while another program held it");
  other.release();
  EXPECT_EQ(testing::read_file("random generated.hgh"), table);
}

}  // namespace
}  // namespace veltrask
