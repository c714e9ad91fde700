// The search of every flight the space key allows, on a grid of heights and vertical speeds,
// flown with the game's own step: which boxes any flight reaches, whether one wins, how far the
// safest winner keeps from every bound, and the winner with the fewest presses.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "check/check_parts.h"
#include "check/sight_player.h"
#include "common/number_text.h"
#include "format/flight.h"
#include "format/numeric.h"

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
// minutes, and `check` runs at most two, one after another.
constexpr std::size_t search_step_limit = 2000000000;
// The search keeps flights on a grid a tenth of a unit apart, in height and in vertical speed:
// the game's speeds are all multiples of a tenth, so flights that meet on it merge. Its floats
// stray a little from the grid.
constexpr double grid_steps = 10.0;  // grid points per unit
constexpr double height_slack = 0.01;
// The slipped flights that weigh each candidate plan, before the chosen one is measured in full.
constexpr std::size_t candidate_samples = 300;
// Candidates whose shares of wins are this near are as forgiving: the one with fewer presses is
// the plan (of equals, the one found first, kept furthest from the bounds).
constexpr double share_tolerance = 0.01;
// The fastest falls, units a tick, the candidate plans keep to (0: any): a press made while
// falling fast moves the flight by the fall's speed for every tick it is late, so a flight that
// never falls fast forgives more, where the course lets it. Each is a whole number of ticks of
// free fall after a release: 12 and 17.
constexpr double fastest_falls[] = {0, 1.95, 2.95};
// The steps each candidate search but the first may take: a course too big for them is planned
// by the first alone.
constexpr std::size_t candidate_step_limit = search_step_limit / 8;

int to_grid(double value) {
  return trunc_to_int(std::round(value * grid_steps));
}

std::string millions(std::size_t steps) {
  return std::to_string((steps + 999999) / 1000000);
}

std::string range_text(float low, float high) {
  return number(low) + " to " + number(high);
}

// A flight through the level: for every tick, whether space is held in it.
struct flight_plan {
  std::vector<bool> held;      // held[t - 1] for tick t
  std::vector<float> heights;  // heights[t - 1]: the height after tick t, to a tenth of a unit
};

// Clearance of a state that no bound limits.
constexpr double open_sky = std::numeric_limits<double>::max();

// Every flight the space key allows, tick by tick, each tick flown with the game's `flight_step`.
// A flight's state after a tick is its height and vertical speed, kept on the grid; every flight
// starts at height 0 with a vertical speed of 0. States inside a box or outside the course end;
// `margin` keeps that far from every bound (negative: lets states graze them, so that nothing a
// flight might reach is missed).
//
// What it keeps depends on what it is for. `measure`: only the last tick's states, each with the
// largest clearance (the least distance from any bound in every tick so far) of the flights that
// reach it, so that it tells how far the safest winning flight keeps from every bound. `plan`:
// every tick's states, from which the winning flight with the fewest presses is traced.
enum class search_use { measure, plan };

class flight_search {
 public:
  // `fastest_fall`, when above 0: flights that fall faster than that, units a tick, end, so that
  // every press comes while the flight still falls slowly. `step_limit`: the steps it may take.
  flight_search(const level_record& level, const std::vector<obstacle>& boxes,
                const std::vector<float>& distances, double margin, search_use use,
                double fastest_fall = 0, std::size_t step_limit = search_step_limit)
      : course_(level.course),
        boxes_(boxes),
        distances_(distances),
        margin_(margin),
        fastest_fall_(fastest_fall),
        step_limit_(step_limit),
        use_(use),
        sweep_(boxes) {}

  // Why the search gave up, or "" when it ran.
  const std::string& gave_up() const { return gave_up_; }

  // False, with the reason in `gave_up`, when the course is too tall, or too long, to examine.
  bool run() {
    if (!size_grid()) return false;
    start();
    return fly();
  }

  bool won() const { return won_; }
  const std::vector<bool>& reached() const { return reached_; }
  // Distance after the last tick any flight survived, 0 when none survived one.
  float furthest() const { return last_tick_ == 0 ? 0.0F : distances_[last_tick_ - 1]; }
  // When no flight wins: the boxes (indices into `boxes`) that end the last flights, and whether
  // the course's height bounds end some of them too.
  const std::vector<std::size_t>& stoppers() const { return stoppers_; }
  bool course_stops() const { return course_stops_; }

  // `measure`: the largest clearance a winning flight keeps, the least distance from any bound
  // in any tick (negative: it grazes one); the lowest double when none wins.
  double best_clearance() const {
    if (!won_) return std::numeric_limits<double>::lowest();
    return *std::max_element(clearances_.begin(), clearances_.end());
  }

  // `plan`: among the winning flights, one with the fewest presses of space, each as late and
  // as short as it can be, so that it starts from rest and holds space only where it must. The
  // cost of the rest of the flight is worked out backwards from the far end, tick by tick, over
  // the states that flights reach; each tick's layer of states is then replaced by the choice,
  // for each of its states, to hold space or not.
  flight_plan fewest_presses() {
    flight_plan result;
    if (!won_ || use_ != search_use::plan) return result;
    constexpr std::uint32_t never = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> later(popcount(layers_[last_tick_]), 0);  // presses still to come
    std::vector<std::uint32_t> later_rank = ranks(layers_[last_tick_]);
    for (std::size_t tick = last_tick_; tick > 0; --tick) {
      const layer& from = layers_[tick - 1];
      const layer& to = layers_[tick];
      std::vector<std::uint32_t> now;
      now.reserve(later.size());
      layer choice(from.size());
      for_each_state(from, [&](std::size_t index) {
        steps_ += 2;
        const bool holding = static_cast<int>(index) / heights_ + p_low_ == p_high_;
        std::uint32_t held = never;
        std::uint32_t released = never;
        if (const std::size_t next = successor(index, true); next != none && get(to, next)) {
          held = later[rank(to, later_rank, next)];
          if (held != never && !holding) ++held;
        }
        if (const std::size_t next = successor(index, false); next != none && get(to, next)) {
          released = later[rank(to, later_rank, next)];
        }
        if (held < released) choice[index / 64] |= std::uint64_t{1} << (index % 64);
        now.push_back(std::min(held, released));
      });
      later_rank = ranks(from);
      later = std::move(now);
      layers_[tick] = std::move(choice);  // the states of `tick` are no longer needed
    }
    std::size_t index = at(-p_low_, -y_low_);
    for (std::size_t tick = 1; tick <= last_tick_; ++tick) {
      const bool held = get(layers_[tick], index);
      index = successor(index, held);
      result.held.push_back(held);
      result.heights.push_back(static_cast<float>(height_of(static_cast<int>(index) % heights_)));
    }
    return result;
  }

 private:
  using layer = std::vector<std::uint64_t>;

  // The grid of heights and vertical speeds the course needs, and the steps that a search over
  // it takes whatever the flights do; false, with the reason in `gave_up`, when that is too much.
  bool size_grid() {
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
    if (fastest_fall_ > 0) p_low_ = std::max(p_low_, -to_grid(fastest_fall_));
    p_high_ = to_grid(climb_speed);
    speeds_ = p_high_ - p_low_ + 1;
    const std::size_t bits = states();
    const std::size_t fixed_steps =
        distances_.size() * (words() + 2 * static_cast<std::size_t>(heights_)) + box_steps() + bits;
    if (fixed_steps > step_limit_) {
      gave_up_ = "every flight over " + std::to_string(distances_.size()) + " ticks among " +
                 std::to_string(boxes_.size()) + " boxes takes " + millions(fixed_steps) +
                 " million steps to examine, more than the " + millions(step_limit_) +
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
    steps_ = fixed_steps;
    return true;
  }

  std::size_t states() const {
    return static_cast<std::size_t>(speeds_) * static_cast<std::size_t>(heights_);
  }
  std::size_t words() const { return (states() + 63) / 64; }

  // The successor table, when it is small enough, and the first layer: the start alone.
  void start() {
    reached_.assign(boxes_.size(), false);
    const std::size_t bits = states();
    if (2 * bits * sizeof(std::uint32_t) <= successor_table_limit) {
      successors_.resize(2 * bits);
      for (std::size_t index = 0; index < bits; ++index) {
        successors_[2 * index] = table_entry(flown_successor(index, true));
        successors_[2 * index + 1] = table_entry(flown_successor(index, false));
      }
    }
    if (use_ == search_use::plan) layers_.reserve(distances_.size() + 1);
    layers_.assign(1, layer(words()));
    set(layers_[0], -p_low_, -y_low_);
    clearances_.assign(1, open_sky);
  }

  // Flies every flight tick by tick until none is left, one passes the far end or the ticks end;
  // false when it takes more steps than it may.
  bool fly() {
    for (std::size_t tick = 1; tick <= distances_.size(); ++tick) {
      layer next = step(layers_.back(), distances_[tick - 1]);
      if (use_ == search_use::plan) {
        layers_.push_back(std::move(next));
      } else {
        layers_.back() = std::move(next);
      }
      if (steps_ > step_limit_) {
        gave_up_ = "every flight over " + std::to_string(distances_.size()) +
                   " ticks takes more than the " + millions(step_limit_) +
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
    if (use_ == search_use::measure) carry_clearances(before, after);
    return after;
  }

  // Each state of `after` gets the largest, over the states of `before` that reach it, of the
  // least of their clearance and its own in this tick.
  void carry_clearances(const layer& before, const layer& after) {
    const std::vector<std::uint32_t> after_rank = ranks(after);
    std::vector<double> next(popcount(after), std::numeric_limits<double>::lowest());
    std::size_t i = 0;
    for_each_state(before, [&](std::size_t index) {
      steps_ += 2;
      for (const bool held : {true, false}) {
        const std::size_t to = successor(index, held);
        if (to == none || !get(after, to)) continue;
        double& best = next[rank(after, after_rank, to)];
        best = std::max(best, std::min(clearances_[i], row_clearance_[to % row_clearance_.size()]));
      }
      ++i;
    });
    clearances_ = std::move(next);
  }

  static std::size_t popcount(const layer& bits) {
    std::size_t count = 0;
    for (const std::uint64_t word : bits) count += static_cast<std::size_t>(std::popcount(word));
    return count;
  }
  // For each word of `bits`, the states set in the words before it.
  static std::vector<std::uint32_t> ranks(const layer& bits) {
    std::vector<std::uint32_t> before(bits.size());
    std::uint32_t count = 0;
    for (std::size_t word = 0; word < bits.size(); ++word) {
      before[word] = count;
      count += static_cast<std::uint32_t>(std::popcount(bits[word]));
    }
    return before;
  }
  // The place of state `index`, which is set, among the states set in `bits`.
  static std::size_t rank(const layer& bits, const std::vector<std::uint32_t>& word_ranks,
                          std::size_t index) {
    const std::uint64_t below = (std::uint64_t{1} << (index % 64)) - 1;
    return word_ranks[index / 64] +
           static_cast<std::size_t>(std::popcount(bits[index / 64] & below));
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
      const box_body& box = *boxes_[i].body;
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

    if (use_ == search_use::measure) measure_rows(met);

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

  // The clearance of each height in this tick: its distance from the nearest bound of the
  // course or of the boxes `met`; inside a box, where only grazing flights are, -height_slack.
  void measure_rows(const std::vector<std::size_t>& met) {
    const std::size_t rows = static_cast<std::size_t>(heights_);
    // The highest top of a box at or below each height, and the lowest bottom at or above it.
    std::vector<double> top(rows, std::numeric_limits<double>::lowest());
    std::vector<double> bottom(rows, open_sky);
    std::vector<int> inside(rows + 1, 0);
    for (const std::size_t i : met) {
      const box_body& box = *boxes_[i].body;
      const int from = first_height(box.min_y, false);
      const int to = first_height(box.max_y, true);
      if (from < to) {
        ++inside[static_cast<std::size_t>(from)];
        --inside[static_cast<std::size_t>(to)];
      }
      if (to < heights_) {
        top[static_cast<std::size_t>(to)] =
            std::max(top[static_cast<std::size_t>(to)], static_cast<double>(box.max_y));
      }
      const int below = first_height(box.min_y, true) - 1;  // the last height at or below min_y
      if (below >= 0) {
        bottom[static_cast<std::size_t>(below)] =
            std::min(bottom[static_cast<std::size_t>(below)], static_cast<double>(box.min_y));
      }
    }
    for (std::size_t y = 1; y < rows; ++y) top[y] = std::max(top[y], top[y - 1]);
    for (std::size_t y = rows - 1; y > 0; --y) bottom[y - 1] = std::min(bottom[y - 1], bottom[y]);
    row_clearance_.assign(rows, 0);
    int within = 0;
    for (std::size_t y = 0; y < rows; ++y) {
      within += inside[y];
      const double height = height_of(static_cast<int>(y));
      double clear = std::min(height - course_.min_y, course_.max_y - height);
      clear = std::min({clear, height - top[y], bottom[y] - height});
      row_clearance_[y] = within > 0 ? -height_slack : clear;
    }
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
    for (const obstacle& obstacle : boxes_) {
      const box_body& box = *obstacle.body;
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
  const box_body& course_;
  const std::vector<obstacle>& boxes_;
  const std::vector<float>& distances_;
  double margin_;
  double fastest_fall_;
  std::size_t step_limit_;
  search_use use_;
  std::vector<double> clearances_;     // `measure`: of each state of the last layer, in order
  std::vector<double> row_clearance_;  // `measure`: of each height in the tick being flown
  int y_low_ = 0;                      // tenths of the lowest height examined
  int heights_ = 0;                    // heights examined
  int p_low_ = 0;                      // tenths of the fastest fall examined
  int p_high_ = 0;                     // tenths of the climb
  int speeds_ = 0;                     // vertical speeds examined
  std::vector<layer> layers_;
  std::vector<bool> reached_;
  bool won_ = false;
  std::size_t last_tick_ = 0;
  boxes_met sweep_;
  std::vector<std::uint32_t> successors_;  // [2 * state + 0 held / 1 not]: its state a tick later
  std::size_t steps_ = 0;                  // taken so far
  std::string gave_up_;
  std::vector<std::size_t> tick_stoppers_;  // boxes that ended flights in the last tick flown
  bool tick_course_stops_ = false;          // the course's bounds ended some no box ended
  std::vector<std::size_t> stoppers_;
  bool course_stops_ = false;
};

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

// The least distance of height `height` from the course's bounds and from the boxes `met`
// (negative: inside one, by that much).
double clearance_at(const box_body& course, const std::vector<const box_body*>& met, float height) {
  double clear = std::min(static_cast<double>(height) - course.min_y,
                          static_cast<double>(course.max_y) - height);
  for (const box_body* box_at : met) {
    const box_body& box = *box_at;
    const double below = static_cast<double>(box.min_y) - height;
    const double above = static_cast<double>(height) - box.max_y;
    clear = std::min(clear, std::max(below, above));
  }
  return clear;
}

// The plan found on the grid, flown again with the game's own floats: its holds, its ticks, how
// near it comes to any bound and where, and where the way past each box comes into sight.
winning_plan plan_of(const flight_plan& plan, const level_record& stored,
                     const std::vector<obstacle>& boxes, float speed) {
  winning_plan result;
  result.held = held_spans(plan.held);
  result.win_tick = plan.held.size();
  result.clearance = open_sky;
  flight_state state;
  state.forward_speed = speed;
  boxes_met sweep(boxes);
  std::vector<const box_body*> met;
  for (const bool held : plan.held) {
    if (held) state = press_space(state);
    state = flight_step(state, held);
    result.flight.push_back({state.distance, state.height, held});
    met.clear();
    for (const std::size_t i : sweep.at(state.distance)) met.push_back(boxes[i].body);
    // The tick that passes the far end is tested against every bound too.
    const double clear = clearance_at(stored.course, met, state.height);
    if (clear < result.clearance) {
      result.clearance = clear;
      result.tightest = state.distance;
    }
    // The game's own test of the tick: past the far end, the flight has won.
    if (level_collision(stored.course, met, state.height, state.distance).past_end) break;
  }
  result.sights = sights_of(result.flight, stored, boxes);
  return result;
}

// What players flying by sight win on the level, unless flying them would take too long.
void measure_by_sight(const level_record& stored, const std::vector<obstacle>& boxes, float speed,
                      std::size_t ticks, check_result& result) {
  const timing_course game(stored, boxes, speed, ticks, 0);
  if (by_sight_cost(game) > by_sight_budget) return;
  result.by_sight = by_sight_shares(stored, boxes, game);
}

}  // namespace

// The flight search's findings: boxes no flight reaches, and whether and how the level is won:
// first every flight, measuring how far the safest winning one keeps from every bound; then the
// flights that keep that far, for the one with the fewest presses. One search at a time: each is
// gone before the next one starts.
void check_flights(const level_record& stored, const std::vector<obstacle>& boxes, float speed,
                   bool forgiving, check_result& result) {
  const box_body& course = stored.course;
  const std::vector<float> distances = tick_distances(speed, course.max_z, tick_limit);
  double safest = 0;
  {
    flight_search every(stored, boxes, distances, -height_slack, search_use::measure);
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
      result.outcome = verdict::not_won;
      return;
    }
    safest = every.best_clearance();
  }
  if (forgiving) measure_by_sight(stored, boxes, speed, distances.size(), result);
  // The candidates: the flights with the fewest presses that keep the clearance measured, or a
  // part of it, falling as fast as they like or never fast, each as found and with its presses
  // and releases centred in the ticks they may move in. The one whose slipped flights win most
  // often is the plan; of about equals, the one with fewer presses. One search at a time.
  const bool clear = safest >= clear_margin - 0.005;
  std::vector<double> margins{safest};
  if (clear) {
    for (const double part : {0.6}) {
      const double margin = std::max(clear_margin, part * safest);
      if (margin < margins.back() - 0.05) margins.push_back(margin);
    }
  }
  const timing_course keeping(stored, boxes, speed, distances.size(), clear ? clear_margin : 0);
  const timing_course game(stored, boxes, speed, distances.size(), 0);
  std::vector<bool> best;
  double best_share = -1;
  std::size_t best_presses = 0;
  for (const double margin : margins) {
    for (const double fall : fastest_falls) {
      if (!forgiving && !(margin == safest && fall == 0)) continue;
      // A hair below the clearance asked for, so that the flights keeping it are not lost to
      // the rounding of the bounds' arithmetic.
      const bool first = margin == safest && fall == 0;
      flight_search safe(stored, boxes, distances, std::max(margin - 1e-4, -height_slack),
                         search_use::plan, fall, first ? search_step_limit : candidate_step_limit);
      if (!safe.run() || !safe.won()) {
        if (!first) continue;
        result.gave_up = safe.gave_up().empty() ? "the flight that keeps " + number(safest) +
                                                      " from every bound was lost"
                                                : safe.gave_up();
        return;
      }
      std::vector<bool> found = safe.fewest_presses().held;
      // A flight too long and crowded to weigh: the first is the plan, unmeasured.
      if (forgiving && forgiveness_cost(found, game) > forgiveness_budget) {
        if (!first) continue;
        forgiving = false;
      }
      std::vector<std::vector<bool>> tries{found};
      if (forgiving && keeping.wins(found)) tries.push_back(centred_timing(found, keeping));
      for (std::vector<bool>& held : tries) {
        const double share = forgiving ? slipped_win_share(held, game, candidate_samples) : 0;
        const std::size_t presses = held_spans(held).size();
        const bool as_forgiving = std::abs(share - best_share) <= share_tolerance;
        if ((share > best_share && !as_forgiving) || (as_forgiving && presses < best_presses)) {
          best = std::move(held);
          best_share = share;
          best_presses = presses;
        }
      }
    }
  }
  flight_plan chosen;
  chosen.held = std::move(best);
  result.plan = plan_of(chosen, stored, boxes, speed);
  if (forgiving) result.plan->forgiving = forgiveness_of(chosen.held, game, slip_samples);
  // As the words show it, to a hundredth.
  result.outcome = result.plan->clearance >= clear_margin - 0.005 ? verdict::won : verdict::grazing;
}

std::size_t search_steps_at_most() {
  // The search of every flight, the first plan's, and the other candidates' within their share.
  // and the flights by sight.
  return 2 * search_step_limit + (std::size(fastest_falls) * 2 - 1) * candidate_step_limit +
         by_sight_budget;
}

}  // namespace veltrask::tool
