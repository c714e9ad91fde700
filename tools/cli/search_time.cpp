#include "cli/search_time.h"

#include <cmath>
#include <cstddef>

#include "check/level_check.h"
#include "common/number_text.h"

namespace veltrask::tool {

namespace {

// A step of the search (a word of states scanned, a state flown, a height or a box looked at in a
// tick) takes about 5 ns on a 2.1 GHz core.
constexpr double seconds_per_step = 5e-9;
// Below these a search ends within a second or so: nothing is said.
constexpr double quiet_ticks = 20000;
constexpr std::size_t quiet_boxes = 20000;

}  // namespace

std::string search_time_note(const level_record& level, float speed) {
  const double ticks =
      speed > 0 ? std::fabs(static_cast<double>(level.course.max_z)) / speed : INFINITY;
  if (ticks < quiet_ticks && level.records.boxes().size() < quiet_boxes) return {};
  const double seconds = std::ceil(static_cast<double>(search_steps_at_most()) * seconds_per_step);
  return "the search of every flight may take up to " + number(static_cast<float>(seconds)) +
         " s (at most " + std::to_string(search_steps_at_most() / 1000000) +
         " million steps); it gives up sooner on a course it cannot examine";
}

}  // namespace veltrask::tool
