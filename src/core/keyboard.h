// The player's controls: space climbs, P pauses, U resumes, Q quits. The keys record input; the
// tick and its caller act on it.
#pragma once

#include "core/engine.h"

namespace veltrask {

// GLUT key-press callback. Records the key; every key but Q then redraws and runs one tick.
// Returns what the tick did, or a report asking to quit (Q) with nothing else run.
tick_report keyboard(unsigned char key, int x, int y);
// GLUT key-release callback: releasing space ends the climb. Then redraws and runs one tick.
tick_report keyboardup(unsigned char key, int x, int y);

}  // namespace veltrask
