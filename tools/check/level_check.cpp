#include "check/level_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

#include "check/box_sweep.h"
#include "common/number_text.h"
#include "file_io.h"
#include "flight.h"
#include "level_format.h"
#include "main.h"
#include "numeric.h"

namespace veltrask::tool {

namespace {

constexpr std::size_t tick_limit = 200000;
// Every height a flight can take, in tenths of a unit, for every vertical speed, for every tick:
// no more memory than this for it.
constexpr std::size_t search_bit_limit = std::size_t{2} << 30U;
// Each state's successors are kept in a table when it takes no more than this; a search over
// more states flies each successor when it needs it.
constexpr std::size_t successor_table_limit = std::size_t{64} << 20U;
// The steps a search may take: a word of states scanned, a state flown, a height or a box
// looked at in a tick. About 5 ns each: a search gives up within seconds rather than run for
// minutes, and `check` runs at most three, one after another.
constexpr std::size_t search_step_limit = 2000000000;
// The search keeps flights on a grid a tenth of a unit apart, in height and in vertical speed:
// the game's speeds are all multiples of a tenth, so flights that meet on it merge. Its floats
// stray a little from the grid.
constexpr double grid_steps = 10.0;  // grid points per unit
constexpr double height_slack = 0.01;

int to_grid(double value) {
  return trunc_to_int(std::round(value * grid_steps));
}

std::string millions(std::size_t steps) {
  return std::to_string((steps + 999999) / 1000000);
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
  std::vector<bool> held;      // held[t - 1] for tick t
  std::vector<float> heights;  // heights[t - 1]: the height after tick t, to a tenth of a unit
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
  flight_search(const level_record& level, const std::vector<obstacle>& boxes,
                const std::vector<float>& distances, double margin)
      : course_(level.course),
        boxes_(boxes),
        distances_(distances),
        margin_(margin),
        sweep_(near_ends(boxes), far_ends(boxes)) {}

  // Why the search gave up, or "" when it ran.
  const std::string& gave_up() const { return gave_up_; }

  // False, with the reason in `gave_up`, when the course is too tall, or too long, to examine.
  bool run() {
    // The start, height 0, is always on the grid; a course that leaves it out ends every
    // flight in the first tick.
    const double low = std::min(std::floor(course_.min_y * grid_steps) - 2, -2.0);
    const double high = std::max(std::ceil(course_.max_y * grid_steps) + 2, 2.0);
    if (!std::isfinite(low) || !std::isfinite(high) || high - low > 200000) {
      gave_up_ = "the course height " + range_text(course_.min_y, course_.max_y) +
                 " is more than the 20,000 units it examines";
      return false;
    }
    y_low_ = trunc_to_int(low);
    heights_ = trunc_to_int(high - low) + 1;
    // The longest free fall that stays within the course: no state falls faster than that.
    const double span = (high - low) / grid_steps;
    const double fall = gravity;
    const double fall_ticks =
        std::ceil((3 * fall + std::sqrt(9 * fall * fall + 2 * fall * span)) / fall);
    p_low_ = -to_grid(fall) * (trunc_to_int(fall_ticks) + 2);
    p_high_ = to_grid(climb_speed);
    speeds_ = p_high_ - p_low_ + 1;
    const std::size_t bits = static_cast<std::size_t>(speeds_) * static_cast<std::size_t>(heights_);
    const std::size_t words = (bits + 63) / 64;
    const std::size_t fixed_steps =
        distances_.size() * (words + 2 * static_cast<std::size_t>(heights_)) + box_steps() + bits;
    if (fixed_steps > search_step_limit) {
      gave_up_ = "every flight over " + std::to_string(distances_.size()) + " ticks among " +
                 std::to_string(boxes_.size()) + " boxes takes " + millions(fixed_steps) +
                 " million steps to examine, more than the " + millions(search_step_limit) +
                 " million it may take";
      return false;
    }
    if (bits * (distances_.size() + 1) > search_bit_limit) {
      gave_up_ = "every flight over " + std::to_string(distances_.size()) + " ticks takes " +
                 std::to_string(bits * (distances_.size() + 1) / 8 / (1U << 20U)) +
                 " MiB to examine, more than the " +
                 std::to_string(search_bit_limit / 8 / (1U << 20U)) + " MiB it may use";
      return false;
    }

    reached_.assign(boxes_.size(), false);
    steps_ = fixed_steps;
    if (2 * bits * sizeof(std::uint32_t) <= successor_table_limit) {
      successors_.resize(2 * bits);
      for (std::size_t index = 0; index < bits; ++index) {
        successors_[2 * index] = table_entry(flown_successor(index, true));
        successors_[2 * index + 1] = table_entry(flown_successor(index, false));
      }
    }
    layers_.reserve(distances_.size() + 1);
    layers_.assign(1, layer(words));
    set(layers_[0], -p_low_, -y_low_);
    for (std::size_t tick = 1; tick <= distances_.size(); ++tick) {
      layers_.push_back(step(layers_.back(), distances_[tick - 1]));
      if (steps_ > search_step_limit) {
        gave_up_ = "every flight over " + std::to_string(distances_.size()) +
                   " ticks takes more than the " + millions(search_step_limit) +
                   " million steps it may take to examine (it gave up at tick " +
                   std::to_string(tick) + ")";
        return false;
      }
      if (empty(layers_.back())) {
        stoppers_ = tick_stoppers_;
        course_stops_ = tick_course_stops_;
        return true;
      }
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
  // When no flight wins: the boxes (indices into `boxes`) that end the last flights, and whether
  // the course's height bounds end some of them too.
  const std::vector<std::size_t>& stoppers() const { return stoppers_; }
  bool course_stops() const { return course_stops_; }

  // One winning flight, traced back from its end.
  flight_plan plan() const {
    flight_plan result;
    if (!won_) return result;
    result.found = true;
    result.held.assign(last_tick_, false);
    result.heights.assign(last_tick_, 0.0F);
    const layer& end = layers_[last_tick_];
    std::size_t index = 0;
    while (!get(end, index)) ++index;
    std::size_t after = index;
    for (std::size_t tick = last_tick_; tick > 0; --tick) {
      result.heights[tick - 1] = static_cast<float>(height_of(static_cast<int>(after) % heights_));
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
        steps_ += 2;
        const std::size_t index = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        for (const bool held : {true, false}) {
          const std::size_t next = successor(index, held);
          if (next != none) after[next / 64] |= std::uint64_t{1} << (next % 64);
        }
      }
    }

    end_flights(after, distance);
    return after;
  }

  static std::vector<float> near_ends(const std::vector<obstacle>& boxes) {
    std::vector<float> ends;
    ends.reserve(boxes.size());
    for (const obstacle& box : boxes) ends.push_back(box.min_z);
    return ends;
  }
  static std::vector<float> far_ends(const std::vector<obstacle>& boxes) {
    std::vector<float> ends;
    ends.reserve(boxes.size());
    for (const obstacle& box : boxes) ends.push_back(box.max_z);
    return ends;
  }

  double height_of(int y) const { return (y + y_low_) / grid_steps; }
  // The first height index whose height is above `limit` (or at least `limit`, with `or_at`),
  // heights_ when there is none: a box's heights are a run of indices between two of these.
  int first_height(double limit, bool or_at) const {
    const auto past = [&](int y) { return or_at ? height_of(y) >= limit : height_of(y) > limit; };
    int y = trunc_to_int(
        std::clamp(std::ceil(limit * grid_steps) - y_low_, 0.0, static_cast<double>(heights_)));
    while (y > 0 && past(y - 1)) --y;
    while (y < heights_ && !past(y)) ++y;
    return y;
  }

  // Ends the flights of `after` that are inside a box met at `distance` or outside the course,
  // and notes the boxes they reach. Only the boxes met at this distance are looked at, each in
  // time independent of the course's height: the heights flights hold are counted once.
  void end_flights(layer& after, float distance) {
    const std::size_t rows = static_cast<std::size_t>(heights_);
    std::vector<char> held(rows, 0);
    for_each_state(after, [&](std::size_t index) { held[index % rows] = 1; });
    std::vector<int> held_below(rows + 1, 0);  // held_below[y]: heights below y that hold one
    for (std::size_t y = 0; y < rows; ++y) held_below[y + 1] = held_below[y] + held[y];
    const auto holds = [&](int from, int to) {
      return from < to && held_below[to] > held_below[from];
    };

    std::vector<int> covered(rows + 1, 0);  // starts and ends of boxes' runs of heights
    tick_stoppers_.clear();
    const std::vector<std::size_t>& met = sweep_.at(distance);
    steps_ += met.size();
    for (const std::size_t i : met) {
      const obstacle& box = boxes_[i];
      if (holds(first_height(box.min_y - height_slack, false),
                first_height(box.max_y + height_slack, true))) {
        reached_[i] = true;
      }
      const int from = first_height(box.min_y - margin_, false);
      const int to = first_height(box.max_y + margin_, true);
      if (from >= to) continue;
      ++covered[static_cast<std::size_t>(from)];
      --covered[static_cast<std::size_t>(to)];
      if (holds(from, to)) tick_stoppers_.push_back(i);
    }

    std::vector<char> ends(rows, 0);
    tick_course_stops_ = false;
    int inside = 0;
    for (std::size_t y = 0; y < rows; ++y) {
      inside += covered[y];
      const double height = height_of(static_cast<int>(y));
      const bool outside = height > course_.max_y - margin_ || height < course_.min_y + margin_;
      // The course counts as stopping flights only where no box does.
      tick_course_stops_ = tick_course_stops_ || (outside && inside == 0 && held[y] != 0);
      ends[y] = static_cast<char>(outside || inside > 0);
    }
    for_each_state(after, [&](std::size_t index) {
      if (ends[index % rows] != 0) after[index / 64] &= ~(std::uint64_t{1} << (index % 64));
    });
  }

  template <typename visit>
  static void for_each_state(const layer& bits, visit&& at_state) {
    for (std::size_t word = 0; word < bits.size(); ++word) {
      for (std::uint64_t set = bits[word]; set != 0; set &= set - 1) {
        at_state(word * 64 + static_cast<std::size_t>(std::countr_zero(set)));
      }
    }
  }

  static constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  static constexpr std::uint32_t table_none = std::numeric_limits<std::uint32_t>::max();

  // The grid state a flight in state `index` reaches in one tick, or `none` off the grid: the
  // same for every tick, so it is flown once per state and kept when the table is small enough.
  std::size_t successor(std::size_t index, bool held) const {
    if (successors_.empty()) return flown_successor(index, held);
    const std::uint32_t next = successors_[2 * index + (held ? 0 : 1)];
    return next == table_none ? none : next;
  }
  // Fewer than 2^32 states: at most 200,005 heights of fewer than 2,000 speeds.
  static std::uint32_t table_entry(std::size_t next) {
    return next == none ? table_none : static_cast<std::uint32_t>(next);
  }

  // The steps of looking at each box in each tick it spans: the ticks whose distance lies
  // within it.
  std::size_t box_steps() const {
    std::size_t steps = 0;
    for (const obstacle& box : boxes_) {
      if (!(box.min_z < box.max_z)) continue;
      const auto first = std::upper_bound(distances_.begin(), distances_.end(), box.min_z);
      const auto last = std::lower_bound(first, distances_.end(), box.max_z);
      steps += static_cast<std::size_t>(last - first);
    }
    return steps;
  }

  std::size_t flown_successor(std::size_t index, bool held) const {
    const int speed_step = static_cast<int>(index) / heights_ + p_low_;  // grid steps a tick
    const int height_step = static_cast<int>(index) % heights_ + y_low_;
    flight_state state;
    state.vertical_speed = static_cast<float>(speed_step / grid_steps);
    state.height = static_cast<float>(height_step / grid_steps);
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
  static bool get(const layer& bits, std::size_t i) {
    return ((bits[i / 64] >> (i % 64)) & 1U) != 0;
  }
  bool get(const layer& bits, int p_index, int y) const { return get(bits, at(p_index, y)); }
  const box_body& course_;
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
  box_sweep sweep_;
  std::vector<std::uint32_t> successors_;  // [2 * state + 0 held / 1 not]: its state a tick later
  std::size_t steps_ = 0;                  // taken so far
  std::string gave_up_;
  std::vector<std::size_t> tick_stoppers_;  // boxes that ended flights in the last tick flown
  bool tick_course_stops_ = false;          // the course's bounds ended some no box ended
  std::vector<std::size_t> stoppers_;
  bool course_stops_ = false;
};

box_finding finding_of(std::size_t box, box_fault fault) {
  box_finding finding;
  finding.box = box;
  finding.fault = fault;
  return finding;
}

// What the game makes of a texture file: nothing for one it reads, with its size in `size`, else
// why it stops. The game opens a texture without waiting and reads it only when it is a regular
// file; a folder, FIFO, socket or device is refused ("Can't open texture file!"). The verdict for
// a regular file is the game's own open; anything else is not opened at all, so that a device is
// never touched.
std::optional<texture_trouble> texture_fault(const std::string& name, const std::string& path,
                                             std::uintmax_t& size, std::string& reason) {
  if (name.empty()) return texture_trouble::empty_name;
  struct stat about {};
  if (stat(path.c_str(), &about) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return texture_trouble::missing;
    reason = std::strerror(errno);
    return texture_trouble::cannot_stat;
  }
  if (S_ISDIR(about.st_mode)) return texture_trouble::folder;
  if (S_ISFIFO(about.st_mode)) return texture_trouble::fifo;
  if (S_ISSOCK(about.st_mode)) return texture_trouble::socket;
  if (S_ISCHR(about.st_mode) || S_ISBLK(about.st_mode)) return texture_trouble::device;
  if (!S_ISREG(about.st_mode)) return texture_trouble::not_regular;
  const unique_fd file = open_regular_file(path);
  if (!file) {
    reason = std::strerror(errno);
    return texture_trouble::cannot_read;
  }
  if (fstat(file.get(), &about) != 0) {
    reason = std::strerror(errno);
    return texture_trouble::cannot_stat;
  }
  size = static_cast<std::uintmax_t>(about.st_size);
  return std::nullopt;
}

// The count of textured boxes, and the texture files the game cannot open or that are not a
// texture's size.
void check_textures(const level_record& level, const check_options& options, check_result& result) {
  for (std::size_t i = 0; i < level.records.size(); ++i) {
    const box_record& record = level.records[i];
    if (!record.textured()) continue;
    ++result.textured_boxes;
    box_finding finding = finding_of(i + 1, box_fault::texture);
    finding.texture_name = record.texture_name();
    finding.path = (std::filesystem::path(options.texture_dir) / finding.texture_name).string();
    const std::optional<texture_trouble> trouble =
        texture_fault(finding.texture_name, finding.path, finding.size, finding.reason);
    if (trouble) {
      finding.texture = *trouble;
    } else if (finding.size != level_texture_bytes) {
      finding.texture = texture_trouble::wrong_size;
    } else {
      continue;
    }
    result.boxes.push_back(std::move(finding));
  }
}

// The components of every corner's colour outside 0 to 1, if any.
std::optional<colour_fault> colour_of(const box_body& box) {
  colour_fault fault;
  for (const auto& face : box.color) {
    for (const auto& corner : face) {
      for (const float component : corner) {
        if (std::isnan(component)) {
          fault.nan = true;
        } else if (component < 0 || component > 1) {
          fault.out_of_range = true;
          fault.low = std::min(fault.low, static_cast<double>(component));
          fault.high = std::max(fault.high, static_cast<double>(component));
        }
      }
    }
  }
  if (!fault.out_of_range && !fault.nan) return std::nullopt;
  return fault;
}

// The course and each box whose shown colour has components outside 0 to 1 (OpenGL clamps them),
// as when a colour is written in 0-255 by mistake. A box the game shows textured has no colour
// to fault; a record with neither bit shows nothing.
void check_colours(const level_record& level, check_result& result) {
  result.course.colour = colour_of(level.course);
  for (std::size_t i = 0; i < level.records.size(); ++i) {
    const box_record& record = level.records[i];
    if (record.textured() || (record.header & QUAD_COLOR) == 0) continue;
    if (const std::optional<colour_fault> fault = colour_of(record.box)) {
      box_finding finding = finding_of(i + 1, box_fault::colour);
      finding.colour = *fault;
      result.boxes.push_back(std::move(finding));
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

// The spans of ticks in which `held[t - 1]` holds for tick t.
std::vector<held_span> held_spans(const std::vector<bool>& held) {
  std::vector<held_span> spans;
  for (std::size_t tick = 1; tick <= held.size(); ++tick) {
    if (!held[tick - 1]) continue;
    if (!spans.empty() && spans.back().last == tick - 1) {
      spans.back().last = tick;
    } else {
      spans.push_back({tick, tick});
    }
  }
  return spans;
}

winning_plan plan_of(const flight_plan& plan, const std::vector<float>& distances,
                     double clearance) {
  winning_plan result;
  result.held = held_spans(plan.held);
  result.win_tick = distances.size();
  result.clearance = clearance;
  for (std::size_t tick = 0; tick < plan.held.size(); ++tick) {
    result.flight.push_back({distances[tick], plan.heights[tick], plan.held[tick]});
  }
  return result;
}

// The course's faults, and a start no flight can fly from.
void check_course(const level_record& stored, check_result& result) {
  const box_body& course = stored.course;
  course_findings& found = result.course;
  found.no_room = !(course.min_y < course.max_y);
  found.far_end_behind = !(course.max_z > 0);
  found.start_stored = stored.start[0] != 0 || stored.start[1] != 0 || stored.start[2] != 0;
  found.start_outside_height = 0 > course.max_y || 0 < course.min_y;
  found.start_outside_distance = !within(0, course.min_z, course.max_z);
}

// Where box `i` (0-based) lies against the course; whether it lies wholly outside.
bool check_place(std::size_t i, const box_body& box, const box_body& course, check_result& result) {
  if (box.min_y < 0 && 0 < box.max_y && box.min_z < 0 && 0 < box.max_z) {
    result.boxes.push_back(finding_of(i + 1, box_fault::start_inside));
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
  if (apart) {
    result.boxes.push_back(finding_of(i + 1, box_fault::outside));
  } else if (!inside) {
    result.boxes.push_back(finding_of(i + 1, box_fault::reaches_outside));
  }
  // The game tests no x: a box beside the course still stops flights at its height and
  // distance, so every box goes into the flight search.
  if (!overlaps(box.min_x, box.max_x, course.min_x, course.max_x)) {
    result.boxes.push_back(finding_of(i + 1, box_fault::beside));
  }
  return apart;
}

// The boxes that can never be hit or lie outside the course; the boxes that can be hit.
std::vector<obstacle> check_boxes(const level_record& stored, check_result& result) {
  std::vector<obstacle> boxes;
  for (std::size_t i = 0; i < stored.records.size(); ++i) {
    const box_body& box = stored.records[i].box;
    if (!(box.min_y < box.max_y && box.min_z < box.max_z)) {
      result.boxes.push_back(finding_of(i + 1, box_fault::never_hit));
      continue;
    }
    const bool apart = check_place(i, box, stored.course, result);
    boxes.push_back({i + 1, box.min_y, box.max_y, box.min_z, box.max_z, apart});
  }
  return boxes;
}

// For a level that can be won: a winning flight kept clear of every bound where one can be,
// else `grazing`, the one found by the search that lets flights graze the bounds. One search at
// a time: each is gone before the next one starts.
winning_plan winning_flight(const level_record& stored, const std::vector<obstacle>& boxes,
                            const std::vector<float>& distances, const flight_plan& grazing) {
  for (const double margin : {0.5, 0.1}) {
    flight_search safe(stored, boxes, distances, margin);
    if (safe.run() && safe.won()) return plan_of(safe.plan(), distances, margin);
  }
  return plan_of(grazing, distances, -height_slack);
}

// The flight search's findings: boxes no flight reaches, and whether and how the level is won,
// with a winning flight kept clear of every bound where there is one.
void check_flights(const level_record& stored, const std::vector<obstacle>& boxes, float speed,
                   check_result& result) {
  const box_body& course = stored.course;
  const std::vector<float> distances = tick_distances(speed, course.max_z, tick_limit);
  flight_plan grazing;
  {
    flight_search every(stored, boxes, distances, -height_slack);
    const bool too_long = distances.size() >= tick_limit && !(distances.back() > course.max_z);
    if (too_long || !every.run()) {
      result.gave_up = too_long
                           ? "no flight at speed " + number(speed) + " passes the far end within " +
                                 std::to_string(tick_limit) + " ticks"
                           : every.gave_up();
      return;
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      if (!every.reached()[i] && !boxes[i].outside) {
        result.boxes.push_back(finding_of(boxes[i].number, box_fault::never_reached));
      }
    }
    if (!every.won()) {
      stop stopped{every.furthest(), {}, every.course_stops()};
      for (const std::size_t i : every.stoppers()) stopped.boxes.push_back(boxes[i].number);
      result.not_won = std::move(stopped);
      return;
    }
    grazing = every.plan();
  }
  result.plan = winning_flight(stored, boxes, distances, grazing);
}

}  // namespace

check_result check_level(const level_record& stored, const check_options& options) {
  check_result result;
  result.speed = options.speed;
  check_course(stored, result);
  const std::vector<obstacle> boxes = check_boxes(stored, result);
  check_textures(stored, options, result);
  check_flights(stored, boxes, options.speed, result);
  check_colours(stored, result);
  return result;
}

}  // namespace veltrask::tool

namespace veltrask::tool {

std::size_t search_steps_at_most() {
  return 3 * search_step_limit;
}

}  // namespace veltrask::tool
