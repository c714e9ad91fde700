// Flying a level file: the scene moves with the camera, boxes and course bounds end the game,
// the course end wins it, and the score goes into the table beside the level.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "core/engine.h"
#include "fake_view.h"
#include "core/highscore.h"
#include "core/keyboard.h"
#include "level_files.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

const char* const level_path = "levels/one.lvl";
const char* const table_path = "levels/one.hgh";
const char* const player = "pilot";

// Writes the level and starts a game on it the way start-up does with "2 pilot levels/one.lvl",
// then unpauses it.
void start_level(const std::string& bytes) {
  std::filesystem::create_directories("levels");
  testing::write_file(level_path, bytes);
  random_level = 0;
  level_file_name = level_path;
  _pwr_ = 2.0F;
  std::strncpy(highscorer, player, sizeof highscorer - 1);
  loadlevel();
  reset_game_state();
  _pause_ = 0;
}

highscore_table read_table() {
  const std::string bytes = testing::read_file(table_path);
  return parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

int entries_of(const highscore_table& table, const char* name) {
  int count = 0;
  for (const highscore_entry& entry : table) {
    if (std::strncmp(entry.name.data(), name, highscore_name_size) == 0) ++count;
  }
  return count;
}

int occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

TEST(LevelMode, SceneMovesByTheCameraTravel) {
  testing::temp_dir dir;
  start_level(level_bytes(testing::make_box(-50, 50, -1e7F, 1e7F, 0, 1e6F), {}));

  // Fall, climb while space is held, fall again; each key event runs a tick of its own.
  int ticks = 0;
  const auto run = [&ticks](int count) {
    for (int i = 0; i < count; ++i, ++ticks) run_tick();
  };
  run(40);
  act_on_tick(keyboard(' ', 0, 0));
  ++ticks;
  run(20);
  act_on_tick(keyboardup(' ', 0, 0));
  ++ticks;
  run(140);

  ASSERT_EQ(_pause_, 0);
  EXPECT_EQ(_pwr_, 2.5F);  // passed the 350 mark on the way
  EXPECT_EQ(testing::view_calls.moves, ticks);
  EXPECT_EQ(testing::view_calls.eye_placements, 0);
  EXPECT_EQ(testing::view_calls.moved_total.x, 0.0F);
  EXPECT_EQ(testing::view_calls.moved_total.y, -camera.y);
  EXPECT_EQ(testing::view_calls.moved_total.z, camera.z);
  EXPECT_LT(camera.y, 0.0F);
}

// One tick from the start: the camera moves to height `pwr` and distance 2.
struct one_tick {
  const char* name;
  float course_min_y, course_max_y, course_max_z;
  bool box;
  float box_min_y, box_max_y, box_min_z, box_max_z;
  float pwr;
  int gover, gwin;
  const char* trace;  // the line that names the end of the game
};

const char* const hit_box = "[D] Crashed on ispartof(container, camera).\n";
const char* const above = "[D] Crashed on if (camera.y > (level->max_y)).\n";
const char* const below = "[D] Crashed on if (camera.y < (level->min_y)).\n";
const char* const won = "[D] 'Crashed' (you won)\n";

const one_tick one_ticks[] = {
    {"InsideABox", -10, 10, 100, true, -1, 1, 1, 3, 0, 1, 0, hit_box},
    {"OnBoxMinY", -10, 10, 100, true, 0, 1, 1, 3, 0, 0, 0, nullptr},
    {"OnBoxMaxY", -10, 10, 100, true, -1, 0, 1, 3, 0, 0, 0, nullptr},
    {"OnBoxMinZ", -10, 10, 100, true, -1, 1, 2, 3, 0, 0, 0, nullptr},
    {"OnBoxMaxZ", -10, 10, 100, true, -1, 1, 1, 2, 0, 0, 0, nullptr},
    {"BoxPassed", -10, 10, 100, true, -1, 1, 0, 1.5F, 0, 0, 0, nullptr},
    {"BoxAhead", -10, 10, 100, true, -1, 1, 2.5F, 4, 0, 0, 0, nullptr},
    // Bounds given as scene z around the eye: they are distances, so the box is behind the start.
    {"BoxBoundsInSceneZ", -10, 10, 100, true, -1, 1, -3, -1, 0, 0, 0, nullptr},
    {"ClimbingIntoABox", -10, 10, 100, true, 0.25F, 1, 1, 3, 0.5F, 1, 0, hit_box},
    {"OnCourseTop", -10, 0.5F, 100, false, 0, 0, 0, 0, 0.5F, 0, 0, nullptr},
    {"AboveCourse", -10, 0.25F, 100, false, 0, 0, 0, 0, 0.5F, 1, 0, above},
    {"OnCourseBottom", -0.5F, 10, 100, false, 0, 0, 0, 0, -0.5F, 0, 0, nullptr},
    {"BelowCourse", -0.25F, 10, 100, false, 0, 0, 0, 0, -0.5F, 1, 0, below},
    {"FlatCourseAtZero", 0, 0, 100, false, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {"OnCourseEnd", -10, 10, 2, false, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {"PastCourseEnd", -10, 10, 1.5F, false, 0, 0, 0, 0, 0, 0, 1, won},
};

void PrintTo(const one_tick& c, std::ostream* out) {
  *out << c.name;
}

class LevelTick : public ::testing::TestWithParam<one_tick> {};

TEST_P(LevelTick, EndsTheGameOnlyPastABound) {
  const one_tick& c = GetParam();
  testing::temp_dir dir;
  std::vector<box_record> records;
  if (c.box) {
    // Drawn around the eye's path; only the bounds decide.
    box_body box = testing::make_box(-5, 5, -1, 1, 1, 3);
    box.min_y = c.box_min_y;
    box.max_y = c.box_max_y;
    box.min_z = c.box_min_z;
    box.max_z = c.box_max_z;
    records.push_back(colour_record(box));
  }
  start_level(level_bytes(
      testing::make_box(-50, 50, c.course_min_y, c.course_max_y, 0, c.course_max_z), records));
  pwr = c.pwr;

  ::testing::internal::CaptureStdout();
  run_tick();
  const std::string out = ::testing::internal::GetCapturedStdout();

  ASSERT_EQ(camera.y, c.pwr);
  ASSERT_EQ(camera.z, 2.0F);
  EXPECT_EQ(gover, c.gover);
  EXPECT_EQ(gwin, c.gwin);
  const bool ended = c.gover != 0 || c.gwin != 0;
  EXPECT_EQ(_pause_, ended ? 1 : 0);
  if (!ended) {
    EXPECT_EQ(out.find("Crashed"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(table_path));
    return;
  }
  EXPECT_EQ(occurrences(out, c.trace), 1) << out;
  EXPECT_EQ(occurrences(out, "[D] writehighscore called\n"), 1) << out;
  EXPECT_EQ(ghigh, 1);
  const highscore_table table = read_table();
  EXPECT_STREQ(table[0].name.data(), player);
  EXPECT_EQ(table[0].score, 4.0F);  // distance 2 at speed 2
  EXPECT_STREQ(score, "Score: 4");
}

INSTANTIATE_TEST_SUITE_P(LevelMode, LevelTick, ::testing::ValuesIn(one_ticks),
                         [](const ::testing::TestParamInfo<one_tick>& info) {
                           return std::string(info.param.name);
                         });

TEST(LevelMode, TwoBoxesInOneTickEnterTheTableOnce) {
  testing::temp_dir dir;
  start_level(
      level_bytes(testing::make_box(-50, 50, -10, 10, 0, 100),
                           {colour_record(testing::make_box(-5, 5, -1, 1, 1, 3)),
                            colour_record(testing::make_box(-6, 6, -2, 2, 0.5F, 2.5F, 0, 0, 1))}));

  ::testing::internal::CaptureStdout();
  run_tick();
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(gover, 1);
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(occurrences(out, hit_box), 2) << out;
  EXPECT_EQ(occurrences(out, "[D] writehighscore called\n"), 1) << out;
  const highscore_table table = read_table();
  EXPECT_EQ(entries_of(table, player), 1);
  EXPECT_EQ(entries_of(table, highscore_filler_name), 9);
}

TEST(LevelMode, ResumingAfterAWinFindsTheEndAgainAndMovesTheGamesEntry) {
  testing::temp_dir dir;
  start_level(level_bytes(testing::make_box(-50, 50, -10, 10, 0, 1.5F), {}));

  ::testing::internal::CaptureStdout();
  run_tick();
  const std::string first = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(gwin, 1);
  EXPECT_EQ(gover, 0);
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(ghigh, 1);
  EXPECT_EQ(occurrences(first, won), 1) << first;
  const std::string table_after_win = testing::read_file(table_path);

  // Paused: the idle callback changes nothing.
  run_tick();
  EXPECT_EQ(camera.z, 2.0F);

  ::testing::internal::CaptureStdout();
  act_on_tick(keyboard('U', 0, 0));
  const std::string again = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(camera.z, 4.0F);  // the resumed tick ran
  EXPECT_EQ(gwin, 1);
  EXPECT_EQ(gover, 0);
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(occurrences(again, won), 1) << again;
  // The game's one entry moves to the score the end screen now shows: distance 4 at speed 2.
  EXPECT_EQ(occurrences(again, "[D] writehighscore called"), 1) << again;
  const highscore_table after = read_table();
  EXPECT_NE(serialize_highscore_table(after), table_after_win);
  EXPECT_EQ(entries_of(after, player), 1);
  EXPECT_EQ(after[0].score, 8.0F);
}

TEST(LevelMode, TableLivesBesideTheLevel) {
  testing::temp_dir dir;
  std::filesystem::create_directories("levels");
  highscore_table table = new_highscore_table("ace", 10);
  table[1] = {{'m', 'i', 'd'}, 3};
  testing::write_file(table_path, serialize_highscore_table(table));
  start_level(level_bytes(testing::make_box(-50, 50, -0.1F, 10, 0, 100), {}));

  // The second tick falls below the course: distance 4 at speed 2 scores 8.
  run_tick();
  run_tick();

  ASSERT_EQ(gover, 1);
  EXPECT_EQ(ghigh, 1);
  const highscore_table after = read_table();
  EXPECT_STREQ(after[0].name.data(), "ace");
  EXPECT_STREQ(after[1].name.data(), player);
  EXPECT_EQ(after[1].score, 8.0F);
  EXPECT_STREQ(after[2].name.data(), "mid");
  EXPECT_FALSE(std::filesystem::exists("one.hgh"));
  EXPECT_FALSE(std::filesystem::exists("levels/one.lvl.hgh"));
  EXPECT_EQ(testing::read_file(level_path).size(), 616U);  // the level itself is untouched
}

}  // namespace
}  // namespace veltrask
