#include "play/practice_copy.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "check/level_check.h"
#include "common/number_text.h"
#include "core/error.h"
#include "format/flight.h"

namespace veltrask::tool {

namespace {

// The forward speed once a flight has passed `from`: distance and speed do not depend on space,
// so any flight tells them. A rise at a mark the flight passes right at `from` is counted, so that
// a copy cut at a mark rises at the level's own next marks.
float speed_at(float from, float speed) {
  flight_state state;
  state.forward_speed = speed;
  while (state.distance <= from) state = flight_step(state, false);
  return state.forward_speed;
}

// Where the plan is after the last tick that ends at or before `from`, if a flight wins.
std::optional<float> planned_height(const level_record& level, float from, float speed,
                                    const std::string& texture_dir) {
  const check_result result = check_level(level, {speed, texture_dir});
  if (!result.plan || !won(result)) return std::nullopt;
  float height = 0;
  for (const flight_point& point : result.plan->flight) {
    if (point.distance > from) break;
    height = point.height;
  }
  return height;
}

// The middle of the widest stretch of the course's height that no box holds at `from`.
float widest_gap(const level_record& level, float from) {
  std::vector<std::pair<float, float>> taken;
  for (const box_record& record : level.records) {
    if (record.kept() && in_reach(record.box, from) && record.box.min_y < record.box.max_y) {
      taken.emplace_back(record.box.min_y, record.box.max_y);
    }
  }
  std::sort(taken.begin(), taken.end());
  float best_low = level.course.min_y;
  float best_high = level.course.min_y;
  float low = level.course.min_y;
  const auto consider = [&](float high) {
    if (high - low > best_high - best_low) {
      best_low = low;
      best_high = high;
    }
  };
  for (const auto& [bottom, top] : taken) {
    consider(std::min(bottom, level.course.max_y));
    low = std::max(low, top);
  }
  consider(level.course.max_y);
  return best_low + (best_high - best_low) / 2;
}

void move_body(box_body& body, float distance, float height) {
  body.min_y -= height;
  body.max_y -= height;
  body.min_z -= distance;
  body.max_z -= distance;
  for (auto& face : body.vertex) {
    for (auto& corner : face) {
      corner[1] -= height;
      corner[2] += distance;  // scene z is the distance's negative
    }
  }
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
  start.speed = speed_at(from, speed);
  if (const std::optional<float> height = planned_height(level, from, speed, texture_dir)) {
    start.height = *height;
    start.planned = true;
  } else {
    start.height = widest_gap(level, from);
  }
  return start;
}

level_record practice_level(const level_record& level, const practice_start& start) {
  level_record copy;
  copy.signature = true;
  std::copy(std::begin(level.start), std::end(level.start), std::begin(copy.start));
  copy.start_complete = true;
  copy.course = level.course;
  copy.course_complete = true;
  move_body(copy.course, start.from, start.height);
  for (const box_record& record : level.records) {
    if (!record.kept() || !(record.box.max_z > start.from)) continue;
    box_record moved = record;
    move_body(moved.box, start.from, start.height);
    if (moved.colour_box) move_body(*moved.colour_box, start.from, start.height);
    copy.records.push_back(std::move(moved));
  }
  return copy;
}

std::string practice_name(const std::string& stem, float from) {
  return stem + "-from-" + number(from, 9);
}

}  // namespace veltrask::tool
