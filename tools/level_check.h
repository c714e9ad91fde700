// What an author needs to know about a level file that the game loads without complaint.
#pragma once

#include <string>
#include <vector>

#include "level_file.h"

namespace veltrask::tool {

struct check_options {
  float speed = 2.0F;       // starting forward speed of the flights examined, units per tick
  std::string texture_dir;  // where texture names are looked up: the folder the game starts in
};

// Where a flight is after one tick.
struct flight_point {
  float distance;  // scene units ahead of the start
  float height;    // scene units, to a tenth
  bool held;       // space held in this tick
};

struct check_report {
  std::vector<std::string> notes;     // facts: sizes, the far end, a winning flight
  std::vector<std::string> warnings;  // what is likely a fault of the level
  std::vector<flight_point> flight;   // the winning flight of the notes, tick by tick, if any
};

// Looks at the course, the start, every box and every texture, and examines every flight the
// space key allows: which boxes any of them reaches and whether one gets past the far end.
// Flies with the game's own `flight_step`; keeps no state between calls.
check_report check_level(const level_record& level, const check_options& options);

}  // namespace veltrask::tool
