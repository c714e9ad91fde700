// The tick's trace lines on standard output, all printed here from its report: the eye's or the
// scene's line and the speed rise as the tick runs, and the lines telling how the game ended
// once the caller has recorded the score.
#pragma once

#include <string>

#include "core/engine.h"

namespace veltrask {

// The lines of a tick that ran, before its caller acts on it.
void print_tick_traces(const tick_report& report);

// The lines that tell how the game ended, in the order of the tests ("" when it did not end).
std::string end_lines(const tick_report& report);
void print_end_traces(const tick_report& report);

}  // namespace veltrask
