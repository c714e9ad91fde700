// The browser's wait between ticks. A page cannot block, so the wait hands the browser back its
// event loop (Asyncify unwinds the game's stack and winds it up again when the time is over):
// keys, drawing and timers go on meanwhile, as GLUT's loop handles events between native ticks.
#include "core/tick_wait.h"

#include <emscripten.h>

namespace veltrask {

namespace {

constexpr double tick_period_ms = 25.0;
double last_wait_end = -1.0;  // when the previous tick's wait ended (ms on the page's clock)

}  // namespace

// As natively: the wait ends 25 ms after the previous one ended, so a tick's own work is part of
// its 25 ms; a late tick does not wait, and the ticks after it go on at their pace.
void wait_tick() {
  const double now = emscripten_get_now();
  const double due = last_wait_end + tick_period_ms;
  if (last_wait_end >= 0.0 && now < due) {
    emscripten_sleep(static_cast<unsigned int>(due - now));
    last_wait_end = due;
  } else {
    // Even a late tick lets the browser draw and take keys: it never runs ticks back to back
    // without giving it its loop.
    emscripten_sleep(0);
    last_wait_end = now;
  }
}

}  // namespace veltrask
