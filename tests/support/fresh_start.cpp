// Every test of a program starts from the game's start-of-process state, so that the test cases of
// one program can share a process: the shared flight state, the level lists and their index, the
// tick's marks, the game's table entry, and what the seams recorded.
#include <gtest/gtest.h>

#include <memory>

#include "core/engine.h"
#include "core/events.h"
#include "core/main.h"
#include "core/random_seeds.h"
#include "core/world.h"
#include "headless/headless.h"
#include "shell/replay_input.h"
#include "shell/shell.h"

namespace veltrask::testing {
namespace {

void start_of_process_state() {
  the_game = game_state{};  // the shared flight state and the tick's marks
  the_world = world{};      // the level lists, their index and the tunnel generator's place
  reset_score_record();
  headless::reset();
  forget_event_listeners();
  forget_random_seeds();
  forget_replay_input();
  let_scores_into_table();
}

class fresh_start : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& /*test*/) override { start_of_process_state(); }
};

// GoogleTest owns the listeners it is given.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(std::make_unique<fresh_start>().release());
  return true;
}();

}  // namespace
}  // namespace veltrask::testing
