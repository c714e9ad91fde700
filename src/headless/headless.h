// The seams of programs without a window (the tests, the benchmarks, the fuzzers): nothing is drawn
// or waited for, and what the deciding code asked is recorded. Textures are read from their files
// as the game reads them, but not uploaded; each load hands out the next name.
#pragma once

#include <string>
#include <vector>

#include "core/main.h"

namespace veltrask::headless {

struct view_record {
  int displays = 0;        // display() calls
  int eye_placements = 0;  // place_eye() calls
  position_t eye{};        // last eye and centre given to place_eye()
  position_t centre{};
  int moves = 0;             // move_scene() calls
  position_t moved_total{};  // sum of all move_scene() translations
};

extern view_record view_calls;
extern int ticks_waited;                          // wait_tick() calls
extern std::vector<std::string> textures_loaded;  // file names, in load order

// Forgets everything recorded.
void reset();

}  // namespace veltrask::headless
