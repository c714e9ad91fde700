/*
 * Prepares a level for a flight that begins partway in. The starting speed comes from replaying
 * ticks of the flight model, the starting height from sweeping the boxes at that distance, and the
 * copy from shifting every kept body by one offset.
 */
#include "format/level_cut.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "format/flight.h"

namespace veltrask {

namespace {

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

float speed_past(float from, float speed) {
  flight_state state;
  state.forward_speed = speed;
  // A flight of a million ticks (seven hours) is as far as any is flown; where the floats stop
  // moving forward, the flight gets no further. Its speed stays there.
  constexpr long most_ticks = 1000000;
  // A mark equal to `from` still counts: from speed 2, a `from` of 349 gives 2 and 350 gives 2.5.
  for (long tick = 0; tick < most_ticks && state.next_mark <= from; ++tick) {
    const flight_state next = flight_step(state, false);
    if (!(next.distance > state.distance)) break;
    state = next;
  }
  return state.forward_speed;
}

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
  // Course 0..100 with boxes 20..40 and 30..50 leaves gaps 0..20 and 50..100, so the result is 75.
  for (const auto& [bottom, top] : taken) {
    consider(std::min(bottom, level.course.max_y));
    // A box nested in an earlier one has a lower top, which must not reopen height already taken.
    low = std::max(low, top);
  }
  consider(level.course.max_y);
  return best_low + (best_high - best_low) / 2;
}

level_record cut_level(const level_record& level, float from, float height) {
  level_record copy;
  copy.signature = true;
  std::copy(std::begin(level.start), std::end(level.start), std::begin(copy.start));
  copy.start_complete = true;
  copy.course = level.course;
  copy.course_complete = true;
  move_body(copy.course, from, height);
  for (const box_record& record : level.records) {
    // A box that straddles the cut stays, its min_z turning negative.
    if (!record.kept() || !(record.box.max_z > from)) continue;
    box_record moved = record;
    move_body(moved.box, from, height);
    // With both header bits the record has a second body, which must shift too.
    if (moved.colour_box) move_body(*moved.colour_box, from, height);
    copy.records.push_back(std::move(moved));
  }
  return copy;
}

}  // namespace veltrask
