// The wait for a table that another program holds: the lock is only tried, so that the game's
// window keeps answering; the end screen comes first, the write follows once the table is free,
// and a wait that runs out, or a quit, leaves the table as it was and tells the player.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/highscore.h"
#include "core/main.h"
#include "fake_view.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

const char* const table_path = "random generated.hgh";

// Another program's hold on the table: a shared lock on a descriptor of its own (flock locks of
// two open files conflict also within one process).
class other_holder {
 public:
  explicit other_holder(const char* path) : fd_(open(path, O_RDONLY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << path;
    EXPECT_EQ(flock(fd_, LOCK_SH), 0);
  }
  ~other_holder() { release(); }
  other_holder(const other_holder&) = delete;
  other_holder& operator=(const other_holder&) = delete;
  void release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string old_table() {
  std::string bytes;
  for (int i = 0; i < 10; ++i) {
    std::string record = i == 0 ? "ann" : "Dravenkol";
    record.resize(20, '\0');
    record += std::string("\x00\x00\x61\x44", 4);  // 900.0F for ann
    if (i != 0) record.replace(20, 4, std::string(4, '\0'));
    bytes += record;
  }
  return bytes;
}

class TableWait : public ::testing::Test {
 protected:
  void SetUp() override {
    level_file_name = "random generated";
    std::strcpy(highscorer, "bob");
    testing::write_file(table_path, old_table());
  }

  testing::temp_dir dir_;
};

TEST_F(TableWait, AScoreWaitsWhileHeldAndEntersOnceFree) {
  other_holder holder(table_path);
  ASSERT_EQ(record_score(1000), entry_result::waiting);
  for (int tries = 0; tries < 3; ++tries) {
    ASSERT_EQ(poll_table_write(), entry_result::waiting);
  }
  EXPECT_EQ(testing::read_file(table_path), old_table());

  holder.release();
  ASSERT_EQ(finish_table_write(), entry_result::entered);
  const std::string now = testing::read_file(table_path);
  ASSERT_EQ(now.size(), 240U);
  EXPECT_EQ(now.substr(0, 4), std::string("bob\0", 4));
  EXPECT_EQ(now.substr(24, 4), std::string("ann\0", 4));
}

// A wait that runs out: the entry's deadline, here moved to now.
TEST_F(TableWait, AWaitPastItsDeadlineGivesUpAndWritesNothing) {
  other_holder holder(table_path);
  table_entry entry = start_table_entry(1000, nullptr);
  ASSERT_EQ(try_table_entry(entry), entry_result::waiting);
  entry.deadline = std::chrono::steady_clock::now();

  EXPECT_EQ(try_table_entry(entry), entry_result::given_up);
  EXPECT_EQ(testing::read_file(table_path), old_table());
}

// A holder that replaces the table and locks the new one: the entry follows the table by its
// name and waits on the new one, within the same deadline.
TEST_F(TableWait, ARelockedReplacementIsWaitedForWithinTheSameDeadline) {
  other_holder first(table_path);
  table_entry entry = start_table_entry(1000, nullptr);
  ASSERT_EQ(try_table_entry(entry), entry_result::waiting);
  const auto deadline = entry.deadline;

  testing::write_file("replacement", old_table());
  ASSERT_EQ(std::rename("replacement", table_path), 0);
  other_holder second(table_path);
  first.release();
  EXPECT_EQ(try_table_entry(entry), entry_result::waiting);
  EXPECT_EQ(try_table_entry(entry), entry_result::waiting);
  EXPECT_EQ(entry.deadline, deadline);

  second.release();
  ASSERT_EQ(try_table_entry(entry), entry_result::entered);
  EXPECT_EQ(testing::read_file(table_path).substr(0, 4), std::string("bob\0", 4));
}

tick_report crash_with_score(float score) {
  tick_report report;
  report.ran = true;
  report.crashed = true;
  report.score = score;
  report.hit = hit_kind::bar;  // "[D] Crashed (hit an obstacle)"
  report.crash_frame = 0;
  return report;
}

// The game's side: the end screen is drawn while the table is held, and drawn again once the
// score is in, now with "NEW HIGHSCORE!".
TEST_F(TableWait, TheEndScreenComesFirstAndAgainOnceTheScoreIsIn) {
  other_holder holder(table_path);
  ::testing::internal::CaptureStdout();
  act_on_tick(crash_with_score(1000));
  const std::string at_crash = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(testing::view_calls.displays, 1);
  EXPECT_EQ(ghigh, 0);
  EXPECT_TRUE(table_write_waiting());
  EXPECT_NE(at_crash.find("[D] Crashed (hit an obstacle)\n"), std::string::npos) << at_crash;
  EXPECT_EQ(at_crash.find("writehighscore finished"), std::string::npos) << at_crash;

  poll_table_write();
  EXPECT_TRUE(table_write_waiting());
  EXPECT_EQ(testing::view_calls.displays, 1);

  holder.release();
  ::testing::internal::CaptureStdout();
  poll_table_write();
  const std::string at_write = ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(table_write_waiting());
  EXPECT_EQ(ghigh, 1);
  EXPECT_EQ(testing::view_calls.displays, 2);
  EXPECT_EQ(at_write, "[D] writehighscore finished. Probably without errors.\n");
  EXPECT_EQ(testing::read_file(table_path).substr(0, 4), std::string("bob\0", 4));
}

TEST_F(TableWait, QuittingWhileHeldWritesNothingAndTellsThePlayer) {
  other_holder holder(table_path);
  act_on_tick(crash_with_score(1000));
  ASSERT_TRUE(table_write_waiting());

  ::testing::internal::CaptureStderr();
  give_up_table_write();
  const std::string told = ::testing::internal::GetCapturedStderr();

  EXPECT_FALSE(table_write_waiting());
  EXPECT_NE(told.find("1000 was not written"), std::string::npos) << told;
  holder.release();
  poll_table_write();
  EXPECT_EQ(testing::read_file(table_path), old_table());
  EXPECT_EQ(ghigh, 0);
}

std::vector<std::string> pending_files() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".veltrask3d-pending.", 0) == 0) names.push_back(name);
  }
  return names;
}

// A score given up while another program holds the table is kept, and the player told so and how
// to find the holder; the player's next game that gets the lock enters it before its own, and the
// kept file goes. A link under such a name is no score of the player's: it is never read.
TEST_F(TableWait, AScoreGivenUpIsKeptForTheNextGameThatGetsTheTable) {
  std::string planted = old_table().substr(0, 24);             // ann, 900
  planted.replace(20, 4, std::string("\x00\x40\x9c\x45", 4));  // 5000.0F
  testing::write_file("elsewhere", planted);
  const std::string link_name =
      ".veltrask3d-pending." + std::to_string(geteuid()) + ".1-1.random generated.hgh";
  ASSERT_EQ(symlink("elsewhere", link_name.c_str()), 0);

  other_holder holder(table_path);
  act_on_tick(crash_with_score(1000));
  ASSERT_TRUE(table_write_waiting());
  ::testing::internal::CaptureStderr();
  give_up_table_write();
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("1000 was not written"), std::string::npos) << told;
  EXPECT_NE(told.find("It is kept beside the table and goes in at your next game"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("shows the program that holds the table"), std::string::npos) << told;
  EXPECT_EQ(testing::read_file(table_path), old_table());
  EXPECT_EQ(pending_files().size(), 2U);

  holder.release();
  reset_score_record();
  std::strcpy(highscorer, "cy");
  act_on_tick(crash_with_score(10));
  ASSERT_FALSE(table_write_waiting());
  const std::string now = testing::read_file(table_path);
  ASSERT_EQ(now.size(), 240U);
  EXPECT_EQ(now.substr(0, 4), std::string("bob\0", 4));
  EXPECT_EQ(now.substr(20, 4), std::string("\x00\x00\x7a\x44", 4));  // 1000.0F
  EXPECT_EQ(now.substr(24, 4), std::string("ann\0", 4));
  EXPECT_EQ(now.substr(48, 3), std::string("cy\0", 3));
  EXPECT_EQ(now.find(std::string("\x00\x40\x9c\x45", 4)), std::string::npos) << "the link read";
  EXPECT_EQ(pending_files(), std::vector<std::string>{link_name});
}

// A level whose name leaves no room in a file name for the kept score's own name: the score is
// kept under the table's hash instead, and goes in at the next game all the same.
TEST_F(TableWait, AScoreOfALevelWithALongNameIsKeptAllTheSame) {
  const std::string stem(247, 'l');
  const std::string level = stem + ".lvl";  // 251 bytes, as is its table's name
  level_file_name = level;
  testing::write_file(stem + ".hgh", old_table());
  other_holder holder((stem + ".hgh").c_str());
  act_on_tick(crash_with_score(1000));
  ASSERT_TRUE(table_write_waiting());
  ::testing::internal::CaptureStderr();
  give_up_table_write();
  const std::string told = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("It is kept beside the table"), std::string::npos) << told;
  EXPECT_EQ(pending_files().size(), 1U);

  holder.release();
  reset_score_record();
  std::strcpy(highscorer, "cy");
  act_on_tick(crash_with_score(10));
  ASSERT_FALSE(table_write_waiting());
  const std::string now = testing::read_file(stem + ".hgh");
  ASSERT_EQ(now.size(), 240U);
  EXPECT_EQ(now.substr(0, 4), std::string("bob\0", 4));
  EXPECT_EQ(pending_files().size(), 0U);
}

// A won game resumed and won again while its first score still waits: the one entry goes in
// with the last score.
TEST_F(TableWait, AScoreStillWaitingGoesInWithTheLastScore) {
  other_holder holder(table_path);
  tick_report won;
  won.ran = true;
  won.won = true;
  won.score = 20;
  act_on_tick(won);
  won.score = 950;
  act_on_tick(won);
  holder.release();
  poll_table_write();

  const std::string now = testing::read_file(table_path);
  EXPECT_EQ(now.substr(0, 4), std::string("bob\0", 4));
  EXPECT_EQ(now.substr(20, 4), std::string("\x00\x80\x6d\x44", 4));  // 950.0F
  EXPECT_EQ(now.substr(24, 4), std::string("ann\0", 4));
  EXPECT_EQ(now.find("bob", 4), std::string::npos) << "one entry only";
}

}  // namespace
}  // namespace veltrask
