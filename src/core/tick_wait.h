// The pause between two ticks: one tick every 25 ms, counted from the end of the previous wait.
// The game links the real wait; tests link one that returns at once, so that thousands of ticks
// run in a moment.
#pragma once

namespace veltrask {

void wait_tick();

}  // namespace veltrask
