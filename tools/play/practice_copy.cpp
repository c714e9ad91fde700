#include "play/practice_copy.h"

#include <new>
#include <optional>
#include <string>

#include "check/level_check.h"
#include "common/number_text.h"
#include "core/error.h"
#include "format/level_cut.h"

namespace veltrask::tool {

namespace {

// Where the plan is after the last tick that ends at or before `from`, if a flight wins. A
// search that cannot get the memory it needs finds no plan.
std::optional<float> planned_height(const level_record& level, float from, float speed,
                                    const std::string& texture_dir) {
  std::optional<check_result> checked;
  try {
    checked = check_level(level, {speed, texture_dir});
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const check_result& result = *checked;
  if (!result.plan || !won(result)) return std::nullopt;
  float height = 0;
  for (const flight_point& point : result.plan->flight) {
    if (point.distance > from) break;
    height = point.height;
  }
  return height;
}

}  // namespace

practice_start practice_start_at(const level_record& level, float from, float speed,
                                 const std::string& texture_dir) {
  if (!(from > 0) || !(from < level.course.max_z)) {
    error("--from " + number(from) + ": the course runs from 0 to " + number(level.course.max_z) +
          "; practice starts between them");
  }
  if (!(speed > 0)) error("--from needs a positive --speed, not " + number(speed));
  practice_start start;
  start.from = from;
  start.speed = speed_past(from, speed);
  if (const std::optional<float> height = planned_height(level, from, speed, texture_dir)) {
    start.height = *height;
    start.planned = true;
  } else {
    start.height = widest_gap(level, from);
  }
  return start;
}

level_record practice_level(const level_record& level, const practice_start& start) {
  return cut_level(level, start.from, start.height);
}

std::string practice_name(const std::string& stem, float from) {
  return stem + "-from-" + number(from, 9);
}

}  // namespace veltrask::tool
