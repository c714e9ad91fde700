// `check`'s findings in words, as the command line prints them, and its winning plan in the
// plain form that scripts and the build read (`check --plan`).
#pragma once

#include <string>
#include <vector>

#include "check/level_check.h"
#include "source/level_file.h"
#include "source/source_lines.h"

namespace veltrask::tool {

struct check_words {
  std::vector<std::string> notes;     // facts: sizes, the far end, a winning flight
  std::vector<std::string> warnings;  // what is likely a fault of the level
};

// The notes and warnings of `result`, found in `level`; boxes are named with their lines in
// `sources` where it has them.
check_words words_of(const check_result& result, const level_record& level,
                     const box_sources& sources);

// The plan as lines of words: "win TICK", "clearance UNITS", then "hold FIRST LAST" for each span
// of ticks with space held, in order.
std::string plan_lines(const winning_plan& plan);

}  // namespace veltrask::tool
