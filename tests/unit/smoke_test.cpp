#include <gtest/gtest.h>

#include "engine.h"
#include "fake_view.h"
#include "loadlevel.h"
#include "main.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

TEST(Smoke, FallingFlightCrashesIntoTheFloor) {
  testing::temp_dir dir;
  random_level = 1;
  level_file_name = "random generated";
  generate_level();
  reset_game_state();
  _pause_ = 0;
  int ticks = 0;
  while (_pause_ == 0 && ticks < 1000) {
    engine();
    ++ticks;
  }
  EXPECT_EQ(gover, 1);
  EXPECT_EQ(ghigh, 1);
  EXPECT_EQ(testing::ticks_waited, ticks);
}

}  // namespace
}  // namespace veltrask
