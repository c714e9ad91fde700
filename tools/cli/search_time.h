// What `check` tells before a search that may take a while: how long it may take at most.
#pragma once

#include <string>

#include "format/level_format.h"

namespace veltrask::tool {

// The words for a level whose search of every flight may take more than a moment (a course of
// many ticks at `speed`, or many boxes), e.g. "the search of every flight may take up to 20 s";
// empty for a level whose search ends at once.
std::string search_time_note(const level_record& level, float speed);

}  // namespace veltrask::tool
