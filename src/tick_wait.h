// The pause between two ticks. The game links the real 25 ms wait; tests link one that returns
// at once, so that thousands of ticks run in a moment.
#pragma once

namespace veltrask {

void wait_tick();

}  // namespace veltrask
