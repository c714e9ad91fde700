#include "level_check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>

#include "flight.h"
#include "main.h"

namespace veltrask::tool {

namespace {

constexpr std::size_t tick_limit = 200000;
// Every height a flight can take, in tenths of a unit, for every vertical speed, for every tick:
// no more memory than this for it.
constexpr std::size_t search_bit_limit = std::size_t{2} << 30U;
// The search keeps flights on a grid a tenth of a unit apart, in height and in vertical speed:
// the game's speeds are all multiples of a tenth, so flights that meet on it merge. Its floats
// stray a little from the grid.
constexpr double grid_steps = 10.0;  // grid points per unit
constexpr double height_slack = 0.01;

int to_grid(double value) {
  return static_cast<int>(std::lround(value * grid_steps));
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string range_text(float low, float high) {
  return number(low) + " to " + number(high);
}

bool within(float value, float low, float high) {
  return low <= value && value <= high;
}
bool overlaps(float low, float high, float other_low, float other_high) {
  return low < other_high && other_low < high;
}

// A flight through the level: for every tick, whether space is held in it.
struct flight_plan {
  bool found = false;
  std::vector<bool> held;  // held[t - 1] for tick t
};

// The collision box of a record the game keeps, with its place in the file.
struct obstacle {
  std::size_t number;  // 1-based, as `dump` counts boxes
  float min_y, max_y, min_z, max_z;
  bool outside;  // already reported as lying outside the course
};

// Every flight the space key allows, tick by tick, each tick flown with the game's `flight_step`.
// A flight's state after a tick is its height and vertical speed, kept on the grid; every flight
// starts at height 0 with a vertical speed of 0. States inside a box or outside the course end;
// `margin` keeps that far from every bound (negative: lets states graze them, so that nothing a
// flight might reach is missed).
class flight_search {
 public:
  flight_search(const stored_level& level, const std::vector<obstacle>& boxes,
                const std::vector<float>& distances, double margin)
      : course_(level.course), boxes_(boxes), distances_(distances), margin_(margin) {}

  // False when the course is too tall, or too long, to examine.
  bool run() {
    // The start, height 0, is always on the grid; a course that leaves it out ends every
    // flight in the first tick.
    const double low = std::min(std::floor(course_.min_y * grid_steps) - 2, -2.0);
    const double high = std::max(std::ceil(course_.max_y * grid_steps) + 2, 2.0);
    if (!std::isfinite(low) || !std::isfinite(high) || high - low > 200000) return false;
    y_low_ = static_cast<int>(low);
    heights_ = static_cast<int>(high - low) + 1;
    // The longest free fall that stays within the course: no state falls faster than that.
    const double span = (high - low) / grid_steps;
    const double fall = gravity;
    const double fall_ticks =
        std::ceil((3 * fall + std::sqrt(9 * fall * fall + 2 * fall * span)) / fall);
    p_low_ = -to_grid(fall) * (static_cast<int>(fall_ticks) + 2);
    p_high_ = to_grid(climb_speed);
    speeds_ = p_high_ - p_low_ + 1;
    const std::size_t bits = static_cast<std::size_t>(speeds_) * static_cast<std::size_t>(heights_);
    if (bits * (distances_.size() + 1) > search_bit_limit) return false;

    reached_.assign(boxes_.size(), false);
    layers_.assign(1, layer((bits + 63) / 64));
    set(layers_[0], -p_low_, -y_low_);
    for (std::size_t tick = 1; tick <= distances_.size(); ++tick) {
      layers_.push_back(step(layers_.back(), distances_[tick - 1]));
      if (empty(layers_.back())) return true;
      last_tick_ = tick;
      if (distances_[tick - 1] > course_.max_z) {
        won_ = true;
        return true;
      }
    }
    return true;
  }

  bool won() const { return won_; }
  const std::vector<bool>& reached() const { return reached_; }
  // Distance after the last tick any flight survived, 0 when none survived one.
  float furthest() const { return last_tick_ == 0 ? 0.0F : distances_[last_tick_ - 1]; }

  // One winning flight, traced back from its end.
  flight_plan plan() const {
    flight_plan result;
    if (!won_) return result;
    result.found = true;
    result.held.assign(last_tick_, false);
    const layer& end = layers_[last_tick_];
    std::size_t index = 0;
    while (!get(end, index)) ++index;
    std::size_t after = index;
    for (std::size_t tick = last_tick_; tick > 0; --tick) {
      const std::size_t before = predecessor(layers_[tick - 1], after);
      result.held[tick - 1] = successor(before, true) == after;
      after = before;
    }
    return result;
  }

 private:
  using layer = std::vector<std::uint64_t>;

  layer step(const layer& before, float distance) {
    layer after(before.size());
    for (std::size_t word = 0; word < before.size(); ++word) {
      for (std::uint64_t bits = before[word]; bits != 0; bits &= bits - 1) {
        const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        for (const bool held : {true, false}) {
          const std::size_t next = successor(index, held);
          if (next != none) after[next / 64] |= std::uint64_t{1} << (next % 64);
        }
      }
    }

    std::vector<bool> ends(static_cast<std::size_t>(heights_), false);
    for (int y = 0; y < heights_; ++y) {
      const double height = (y + y_low_) / grid_steps;
      ends[static_cast<std::size_t>(y)] =
          height > course_.max_y - margin_ || height < course_.min_y + margin_;
    }
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      const obstacle& box = boxes_[i];
      if (!(box.min_z < distance && distance < box.max_z)) continue;
      for (int y = 0; y < heights_; ++y) {
        const double height = (y + y_low_) / grid_steps;
        if (box.min_y - height_slack < height && height < box.max_y + height_slack &&
            occupied(after, y)) {
          reached_[i] = true;
        }
        if (box.min_y - margin_ < height && height < box.max_y + margin_) {
          ends[static_cast<std::size_t>(y)] = true;
        }
      }
    }
    for (int p = 0; p < speeds_; ++p) {
      for (int y = 0; y < heights_; ++y) {
        if (ends[static_cast<std::size_t>(y)]) clear(after, p, y);
      }
    }
    return after;
  }

  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();

  // The grid state a flight in state `index` reaches in one tick, or `none` off the grid.
  std::size_t successor(std::size_t index, bool held) const {
    flight_state state;
    state.vertical_speed =
        static_cast<float>((static_cast<int>(index) / heights_ + p_low_) / grid_steps);
    state.height = static_cast<float>((static_cast<int>(index) % heights_ + y_low_) / grid_steps);
    if (held) state = press_space(state);
    state = flight_step(state, held);
    const int p = to_grid(state.vertical_speed);
    const int y = to_grid(state.height) - y_low_;
    if (p < p_low_ || p > p_high_ || y < 0 || y >= heights_) return none;
    return at(p - p_low_, y);
  }

  // A state of `before` that reaches `after` in one tick: one where space was held already, where
  // there is one (fewer presses), else any.
  std::size_t predecessor(const layer& before, std::size_t after) const {
    std::size_t found = none;
    for (std::size_t word = 0; word < before.size(); ++word) {
      for (std::uint64_t bits = before[word]; bits != 0; bits &= bits - 1) {
        const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        const bool climbing = static_cast<int>(index) / heights_ + p_low_ == p_high_;
        if (successor(index, true) == after || successor(index, false) == after) {
          if (climbing && successor(index, true) == after) return index;
          if (found == none) found = index;
        }
      }
    }
    return found;
  }

  static bool empty(const layer& bits) {
    for (const std::uint64_t word : bits) {
      if (word != 0) return false;
    }
    return true;
  }
  std::size_t at(int p_index, int y) const {
    return static_cast<std::size_t>(p_index) * static_cast<std::size_t>(heights_) +
           static_cast<std::size_t>(y);
  }
  void set(layer& bits, int p_index, int y) const {
    const std::size_t i = at(p_index, y);
    bits[i / 64] |= std::uint64_t{1} << (i % 64);
  }
  void clear(layer& bits, int p_index, int y) const {
    const std::size_t i = at(p_index, y);
    bits[i / 64] &= ~(std::uint64_t{1} << (i % 64));
  }
  static bool get(const layer& bits, std::size_t i) {
    return ((bits[i / 64] >> (i % 64)) & 1U) != 0;
  }
  bool get(const layer& bits, int p_index, int y) const { return get(bits, at(p_index, y)); }
  bool occupied(const layer& bits, int y) const {
    for (int p = 0; p < speeds_; ++p) {
      if (get(bits, p, y)) return true;
    }
    return false;
  }

  const quad_container_t& course_;
  const std::vector<obstacle>& boxes_;
  const std::vector<float>& distances_;
  double margin_;
  int y_low_ = 0;    // tenths of the lowest height examined
  int heights_ = 0;  // heights examined
  int p_low_ = 0;    // tenths of the fastest fall examined
  int p_high_ = 0;   // tenths of the climb
  int speeds_ = 0;   // vertical speeds examined
  std::vector<layer> layers_;
  std::vector<bool> reached_;
  bool won_ = false;
  std::size_t last_tick_ = 0;
};

std::string plan_text(const flight_plan& plan) {
  std::string spans;
  for (std::size_t tick = 1; tick <= plan.held.size(); ++tick) {
    if (!plan.held[tick - 1] || (tick > 1 && plan.held[tick - 2])) continue;
    std::size_t last = tick;
    while (last < plan.held.size() && plan.held[last]) ++last;
    spans += (spans.empty() ? "" : ", ") + std::to_string(tick) +
             (last == tick ? "" : "-" + std::to_string(last));
  }
  return spans.empty() ? "never holding space" : "holding space in ticks " + spans;
}

void check_textures(const stored_level& level, const check_options& options, check_report& report) {
  for (std::size_t i = 0; i < level.records.size(); ++i) {
    const stored_record& record = level.records[i];
    if (!record.textured()) continue;
    const std::string name = record.texture_name();
    const std::string box = "box " + std::to_string(i + 1) + ": texture \"" + name + "\"";
    const std::filesystem::path path = std::filesystem::path(options.texture_dir) / name;
    std::error_code fault;
    if (name.empty() || !std::filesystem::is_regular_file(path, fault)) {
      report.warnings.push_back(box + " is missing (looked for " + path.string() +
                                "); the game stops with \"Can't open texture file!\"");
      continue;
    }
    const auto size = std::filesystem::file_size(path, fault);
    if (!fault && size != 196608) {
      report.warnings.push_back(box + " is " + std::to_string(size) +
                                " bytes, not 196,608 (256 x 256 RGB)" +
                                (size < 196608 ? "; the game shows the rest black" : ""));
    }
  }
}

// Distance after each tick from the start at `speed`, flown with the game's own step, until it
// passes `far_end` or `limit` ticks have run. Holding space or not changes no distance.
std::vector<float> tick_distances(float speed, float far_end, std::size_t limit) {
  flight_state state;
  state.forward_speed = speed;
  std::vector<float> distances;
  while (distances.size() < limit) {
    state = flight_step(state, true);
    distances.push_back(state.distance);
    if (state.distance > far_end || !std::isfinite(state.distance)) break;
  }
  return distances;
}

}  // namespace

check_report check_level(const stored_level& stored, const check_options& options) {
  check_report report;
  const quad_container_t& course = stored.course;
  std::size_t textured = 0;
  std::vector<obstacle> boxes;

  report.notes.push_back(std::to_string(stored.records.size()) + " records; course height " +
                         range_text(course.min_y, course.max_y) + ", x " +
                         range_text(course.min_x, course.max_x) + ", far end at distance " +
                         number(course.max_z));
  if (!(course.min_y < course.max_y)) {
    report.warnings.push_back("the course height " + range_text(course.min_y, course.max_y) +
                              " leaves no room to fly");
  }
  if (!(course.max_z > 0)) {
    report.warnings.push_back("the far end, at distance " + number(course.max_z) +
                              ", is not ahead of the start: no flight can win" +
                              (std::isnan(course.max_z) ? "" : " more than at once"));
  }
  if (stored.start[0] != 0 || stored.start[1] != 0 || stored.start[2] != 0) {
    report.notes.push_back(
        "the start position stored in the file is not used: every flight "
        "starts at height 0, distance 0");
  }
  if (0 > course.max_y || 0 < course.min_y) {
    report.warnings.push_back("the flight starts at height 0, outside the course height " +
                              range_text(course.min_y, course.max_y) + ": it crashes at once");
  }
  if (!within(0, course.min_z, course.max_z)) {
    report.warnings.push_back("the flight starts at distance 0, outside the course's distance " +
                              range_text(course.min_z, course.max_z));
  }

  for (std::size_t i = 0; i < stored.records.size(); ++i) {
    const stored_record& record = stored.records[i];
    const quad_container_t& box = record.box;
    const std::string name = "box " + std::to_string(i + 1);
    if (record.textured()) ++textured;
    if (!(box.min_y < box.max_y && box.min_z < box.max_z)) {
      report.warnings.push_back(name + " can never be hit: its height " +
                                range_text(box.min_y, box.max_y) + " or distance " +
                                range_text(box.min_z, box.max_z) + " is empty");
      continue;
    }
    if (box.min_y < 0 && 0 < box.max_y && box.min_z < 0 && 0 < box.max_z) {
      report.warnings.push_back("the flight starts inside " + name);
    }
    const bool apart = !overlaps(box.min_y, box.max_y, course.min_y, course.max_y) ||
                       !overlaps(box.min_z, box.max_z, course.min_z, course.max_z) ||
                       !overlaps(box.min_x, box.max_x, course.min_x, course.max_x);
    const bool inside = within(box.min_y, course.min_y, course.max_y) &&
                        within(box.max_y, course.min_y, course.max_y) &&
                        within(box.min_z, course.min_z, course.max_z) &&
                        within(box.max_z, course.min_z, course.max_z) &&
                        within(box.min_x, course.min_x, course.max_x) &&
                        within(box.max_x, course.min_x, course.max_x);
    const std::string where = ": x " + range_text(box.min_x, box.max_x) + ", height " +
                              range_text(box.min_y, box.max_y) + ", distance " +
                              range_text(box.min_z, box.max_z);
    if (apart) {
      report.warnings.push_back(name + " lies outside the course" += where);
    } else if (!inside) {
      report.warnings.push_back(name + " reaches outside the course" += where);
    }
    // The game tests no x: a box beside the course still stops flights at its height and
    // distance, so every box goes into the flight search.
    if (!overlaps(box.min_x, box.max_x, course.min_x, course.max_x)) {
      report.warnings.push_back(name +
                                " still stops every flight at its height and distance: "
                                "the game does not test x");
    }
    boxes.push_back({i + 1, box.min_y, box.max_y, box.min_z, box.max_z, apart});
  }
  if (textured > 0) report.notes.push_back("textured boxes: " + std::to_string(textured));
  check_textures(stored, options, report);

  const std::string at_speed = " at speed " + number(options.speed);
  const std::vector<float> distances = tick_distances(options.speed, course.max_z, tick_limit);
  flight_search every(stored, boxes, distances, -height_slack);
  const bool too_long = distances.size() >= tick_limit && !(distances.back() > course.max_z);
  if (too_long || !every.run()) {
    report.notes.push_back("the course is too tall or too long to examine every flight");
    return report;
  }
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    if (!every.reached()[i] && !boxes[i].outside) {
      report.warnings.push_back("box " + std::to_string(boxes[i].number) + " can never be reached" +
                                at_speed + ": no flight gets there alive");
    }
  }
  if (!every.won()) {
    report.warnings.push_back("the level cannot be won" + at_speed + ": no flight gets past " +
                              "distance " + number(every.furthest()));
    return report;
  }
  for (const double margin : {0.5, 0.1}) {
    flight_search safe(stored, boxes, distances, margin);
    if (safe.run() && safe.won()) {
      report.notes.push_back("a winning flight" + at_speed + ", clear of every bound by " +
                             number(margin) + ": " + plan_text(safe.plan()) + " (" +
                             std::to_string(distances.size()) + " ticks in all)");
      return report;
    }
  }
  report.notes.push_back("a flight" + at_speed + " may win only by grazing a bound");
  return report;
}

}  // namespace veltrask::tool
