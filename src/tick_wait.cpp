/*
 * Blocks the calling thread for at least 25 ms, so a loop waiting once a tick stays within 40 a
 * second.
 */
#include "tick_wait.h"

#include <chrono>
#include <thread>

namespace veltrask {

void wait_tick() {
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
}

}  // namespace veltrask
