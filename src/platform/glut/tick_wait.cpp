#include "core/tick_wait.h"

#include <chrono>
#include <thread>

namespace veltrask {

namespace {

using tick_clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds tick_period{25};
tick_clock::time_point last_wait_end{};  // when the previous tick's wait ended

}  // namespace

// Ends 25 ms after the previous wait ended, so the time a tick takes to compute and draw is part
// of its 25 ms, not added to it. A tick that comes later than that does not wait at all, and the
// next 25 ms count from its start: after a stall, a pause or a window drag the ticks go on at
// their pace instead of hurrying to make up for the time lost.
void wait_tick() {
  const tick_clock::time_point now = tick_clock::now();
  const tick_clock::time_point due = last_wait_end + tick_period;
  if (last_wait_end != tick_clock::time_point{} && now < due) {
    std::this_thread::sleep_until(due);
    last_wait_end = due;
  } else {
    last_wait_end = now;
  }
}

}  // namespace veltrask
