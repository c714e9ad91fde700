// A whole tunnel game without a window: start-up, the resume key, idle ticks until the crash, the
// table entry and the locked end screen.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/command_line.h"
#include "core/engine.h"
#include "core/keyboard.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "fake_view.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

float score_in_record(const std::string& table, std::size_t index) {
  std::uint32_t bits = 0;
  for (int i = 3; i >= 0; --i) {
    bits = (bits << 8U) | static_cast<unsigned char>(table[index * 24 + 20 + i]);
  }
  return std::bit_cast<float>(bits);
}

TEST(Smoke, AFallingFlightCrashesAndEntersTheTable) {
  testing::temp_dir dir;
  const char* const args[] = {"veltrask3d", "2", "alice"};
  parse_command_line(3, args);
  std::srand(21);
  generate_level();
  reset_game_state();

  run_tick();  // the idle callback while paused at start-up
  EXPECT_EQ(testing::ticks_waited, 0);

  act_on_tick(keyboard('u', 0, 0));
  EXPECT_EQ(_pause_, 0);
  EXPECT_EQ(testing::ticks_waited, 1);
  int ticks = 1;
  while (_pause_ == 0 && ticks < 1000) {
    run_tick();
    ++ticks;
  }

  EXPECT_EQ(gover, 1);
  EXPECT_EQ(ghigh, 1);
  EXPECT_EQ(testing::ticks_waited, ticks);
  // Without climbing, seed 21's tunnel at speed 2 ends the flight on the floor in tick 14.
  EXPECT_EQ(ticks, 14);
  const std::string table = testing::read_file("random generated.hgh");
  ASSERT_EQ(table.size(), 240U);
  EXPECT_EQ(table.substr(0, 6), std::string("alice\0", 6));
  EXPECT_EQ(std::string(score),
            "Score: " + std::to_string(static_cast<int>(score_in_record(table, 0))));

  // After the crash the resume key keeps the end screen, and the idle ticks do nothing.
  act_on_tick(keyboard('u', 0, 0));
  run_tick();
  EXPECT_EQ(_pause_, 1);
  EXPECT_EQ(testing::ticks_waited, ticks);
  EXPECT_EQ(testing::read_file("random generated.hgh"), table);
}

}  // namespace
}  // namespace veltrask
