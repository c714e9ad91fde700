/*
 * Runs the separate passes of a level check over one shared result, and reads single figures off a
 * winning plan.
 */
#include "check/level_check.h"

#include <algorithm>
#include <cmath>

#include "check/check_parts.h"

namespace veltrask::tool {

std::optional<sight> shortest_warning(const winning_plan& plan) {
  // Among equal warnings the first is kept, the one met earliest.
  const auto shortest =
      std::min_element(plan.sights.begin(), plan.sights.end(),
                       [](const sight& a, const sight& b) { return a.warning < b.warning; });
  if (shortest == plan.sights.end()) return std::nullopt;
  return *shortest;
}

double difficulty(const winning_plan& plan) {
  // Without this, an unmeasured plan's default share of 0 would read as 100, the hardest.
  if (plan.forgiving.samples == 0) return std::nan("");
  return 100 * (1 - plan.forgiving.win_share);
}

check_result check_level(const level_record& stored, const check_options& options) {
  check_result result;
  result.speed = options.speed;
  check_course(stored, result);
  // Must precede check_flights, which takes these obstacles.
  const std::vector<obstacle> boxes = check_boxes(stored, result);
  check_textures(stored, options, result);
  check_flights(stored, boxes, options.speed, options.forgiveness, result);
  check_colours(stored, result);
  return result;
}

}  // namespace veltrask::tool
