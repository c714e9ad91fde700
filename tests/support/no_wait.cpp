/*
 * Counts each wait for a tick and returns at once.
 */
#include "fake_view.h"
#include "tick_wait.h"

namespace veltrask {

int testing::ticks_waited = 0;

void wait_tick() {
  ++testing::ticks_waited;
}

}  // namespace veltrask
