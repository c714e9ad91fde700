#include <algorithm>
#include <cmath>
#include <limits>

#include "check/check_parts.h"
#include "format/flight.h"
#include "format/scene.h"

namespace veltrask::tool {

namespace {

constexpr double unbounded = std::numeric_limits<double>::max();

// Whether the eye at (`distance`, `height`) sees the point (`to_distance`, `to_height`): within
// the picture, and with no drawn box between them. 0 when it does, else the box (1-based) in the
// way, or `out_of_view`.
constexpr std::size_t out_of_view = std::numeric_limits<std::size_t>::max();
std::size_t sight_blocker(const std::vector<drawn_box>& drawn, double distance, double height,
                          double to_distance, double to_height) {
  const double ahead = to_distance - distance;
  const double rise = to_height - height;
  if (!(ahead > near_plane && ahead < far_plane) || std::abs(rise) > half_view() * ahead) {
    return out_of_view;
  }
  for (const drawn_box& box : drawn) {
    if (box.far <= distance || box.near >= to_distance) continue;
    // The part of the line of sight, from 0 at the eye to 1 at the point, inside the box.
    double enter = (box.near - distance) / ahead;
    double leave = (box.far - distance) / ahead;
    if (rise != 0) {
      const double a = (box.low - height) / rise;
      const double b = (box.high - height) / rise;
      enter = std::max(enter, std::min(a, b));
      leave = std::min(leave, std::max(a, b));
    } else if (!(box.low < height && height < box.high)) {
      continue;
    }
    enter = std::max(enter, 0.0);
    leave = std::min(leave, 1.0);
    if (enter < leave) return box.number;
  }
  return 0;
}

// The gap a flight at `height` passes through among the boxes `met` (indices into `boxes`): the
// free heights around it between them and the course's bounds.
std::pair<double, double> gap_at(const box_body& course, const std::vector<obstacle>& boxes,
                                 const std::vector<std::size_t>& met, float height) {
  double low = course.min_y;
  double high = course.max_y;
  for (const std::size_t i : met) {
    const box_body& box = *boxes[i].body;
    if (box.max_y <= height) low = std::max(low, static_cast<double>(box.max_y));
    if (box.min_y >= height) high = std::min(high, static_cast<double>(box.min_y));
  }
  return {low, high};
}

// Warnings are counted back this many ticks at most (5 seconds): a way in sight that long is in
// sight in time, and the count stays bounded on a slow flight.
constexpr std::size_t longest_warning = 200;

// For each tick in which the flight enters the distance range of boxes, when the gap it passes
// through there, at the near end of the boxes, comes into sight and stays there until the eye
// is at the near plane. Any part of the gap in sight counts: a sliver shows the way.
}  // namespace

std::vector<drawn_box> drawn_boxes(const level_record& stored) {
  std::vector<drawn_box> drawn;
  const std::vector<box_record>& boxes = stored.records.boxes();
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const box_body& box = boxes[k].box;
    double left = unbounded;
    double right = -unbounded;
    drawn_box shape{stored.records.index_of_box(k) + 1, unbounded, -unbounded, unbounded,
                    -unbounded};
    for (const auto& face : box.vertex) {
      for (const auto& corner : face) {
        left = std::min(left, static_cast<double>(corner[X]));
        right = std::max(right, static_cast<double>(corner[X]));
        shape.low = std::min(shape.low, static_cast<double>(corner[Y]));
        shape.high = std::max(shape.high, static_cast<double>(corner[Y]));
        shape.near = std::min(shape.near, -static_cast<double>(corner[Z]));
        shape.far = std::max(shape.far, -static_cast<double>(corner[Z]));
      }
    }
    if (left < 0 && 0 < right && shape.near < shape.far && shape.low < shape.high) {
      drawn.push_back(shape);
    }
  }
  return drawn;
}

double half_view() {
  return std::tan(field_of_view / 2 * std::acos(-1.0) / 180);
}

std::vector<sight> sights_of(const std::vector<flight_point>& flight, const level_record& stored,
                             const std::vector<obstacle>& boxes) {
  constexpr int samples = 8;  // heights looked at across a gap
  const box_body& course = stored.course;
  const std::vector<drawn_box> drawn = drawn_boxes(stored);
  boxes_met sweep(boxes);
  std::vector<sight> sights;
  std::vector<drawn_box> between;  // the drawn boxes that may stand between an eye and a gap
  for (std::size_t tick = 1; tick <= flight.size(); ++tick) {
    const flight_point& to = flight[tick - 1];
    const float before = tick > 1 ? flight[tick - 2].distance : 0.0F;
    const std::vector<std::size_t>& met = sweep.at(to.distance);
    const obstacle* entered = nullptr;
    for (const std::size_t i : met) {
      const obstacle& box = boxes[i];
      if (box.outside || box.body->min_z < before) continue;  // met before this tick
      if (entered == nullptr || box.body->min_z < entered->body->min_z) entered = &box;
    }
    if (entered == nullptr) continue;
    const auto [low, high] = gap_at(course, boxes, met, to.height);
    const double opening = entered->body->min_z;
    const std::size_t first = tick > longest_warning ? tick - longest_warning : 1;
    between.clear();
    for (const drawn_box& box : drawn) {
      if (box.far > flight[first - 1].distance && box.near < opening) between.push_back(box);
    }
    sight seen{entered->number, tick, to.distance, 0, 0};
    for (std::size_t from = tick - 1; from >= first; --from) {
      const flight_point& eye = flight[from - 1];
      if (opening - eye.distance <= near_plane) continue;
      // The part of the gap within the picture's height at that distance.
      const double reach = half_view() * (opening - eye.distance);
      const double bottom = std::max(low, eye.height - reach);
      const double top = std::min(high, eye.height + reach);
      std::size_t blocker = out_of_view;
      for (int k = 0; k < samples && blocker != 0 && bottom < top; ++k) {
        const double height = bottom + (top - bottom) * (k + 0.5) / samples;
        const std::size_t found = sight_blocker(between, eye.distance, eye.height, opening, height);
        if (found == 0 || blocker == out_of_view) blocker = found;
      }
      if (blocker != 0) {
        seen.hidden_by = blocker == out_of_view ? 0 : blocker;
        break;
      }
      seen.warning = tick - from;
    }
    sights.push_back(seen);
  }
  return sights;
}

boxes_met::boxes_met(const std::vector<obstacle>& boxes) : boxes_(boxes) {
  std::vector<box_span> spans;
  spans.reserve(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    box_span span{};
    if (reach_span(*boxes[i].body, span)) {
      spans.push_back({span.low, span.high, static_cast<std::uint32_t>(i)});
    }
  }
  reach_ = build_span_tree(std::move(spans));
}

const std::vector<std::size_t>& boxes_met::at(float distance) {
  found_.clear();
  if (!std::isnan(distance)) find_spans(reach_, distance, distance, found_);
  std::sort(found_.begin(), found_.end());
  met_.clear();
  for (const std::uint32_t i : found_) {
    if (in_reach(*boxes_[i].body, distance)) met_.push_back(i);
  }
  return met_;
}

}  // namespace veltrask::tool
