// The pieces of `check_level`, one concern a file: the findings of place, texture and colour
// (box_findings.cpp), the search of every flight (flight_search.cpp) and where the way ahead comes
// into sight (sight_lines.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "check/level_check.h"
#include "format/flight.h"
#include "format/span_tree.h"

namespace veltrask::tool {

// A record the game keeps whose bounds can stop a flight, with its place in the file.
struct obstacle {
  std::size_t number;    // 1-based, as `dump` counts boxes
  const box_body* body;  // the box as the level holds it
  bool outside;          // already reported as lying outside the course
};

// The boxes of `boxes` that a flight meets at each distance: those whose bounds can hold it
// there by the game's own test (`in_reach`), found through the game's index of box spans, in
// file order.
class boxes_met {
 public:
  explicit boxes_met(const std::vector<obstacle>& boxes);
  // Indices into `boxes`; valid until the next call.
  const std::vector<std::size_t>& at(float distance);

 private:
  const std::vector<obstacle>& boxes_;
  span_tree reach_;
  std::vector<std::uint32_t> found_;
  std::vector<std::size_t> met_;
};

box_finding finding_of(std::size_t box, box_fault fault);

// The course's faults, and a start no flight can fly from.
void check_course(const level_record& stored, check_result& result);
// The boxes that can never be hit or lie outside the course, as findings; the boxes that can be
// hit, returned.
std::vector<obstacle> check_boxes(const level_record& stored, check_result& result);
// The count of textured boxes, and the texture files the game cannot open or that are not a
// texture's size.
void check_textures(const level_record& level, const check_options& options, check_result& result);
// The course and each box whose shown colour has components outside 0 to 1.
void check_colours(const level_record& level, check_result& result);

// The flight search's findings: boxes no flight reaches, and whether and how the level is won;
// with `forgiving`, by the most forgiving flight found and how far its timing may slip, else by
// the safest flight with the fewest presses, unmeasured.
void check_flights(const level_record& stored, const std::vector<obstacle>& boxes, float speed,
                   bool forgiving, check_result& result);

// The level as flights that win in the same tick meet it: for every tick up to the one that
// passes the far end, the boxes at its distance. Whether space is held changes no distance, so
// every flight of a speed is at the same distance in the same tick.
class timing_course {
 public:
  // `ticks`: the tick that passes the far end at `speed`. A flight that comes within `margin` of
  // a bound crashes (0: the game's own test, whose bounds are free).
  timing_course(const level_record& stored, const std::vector<obstacle>& boxes, float speed,
                std::size_t ticks, double margin);
  std::size_t ticks() const { return met_.size(); }
  // Whether a flight that holds space in the ticks `held` says (held[t - 1] for tick t) wins.
  bool wins(const std::vector<bool>& held) const;
  // Whether a flight in `state` before tick `from` that goes on as `held` says wins.
  bool wins_from(flight_state state, std::size_t from, const std::vector<bool>& held) const;
  // Flies tick `tick` from `state`: false when the flight crashes in it.
  bool survives(flight_state& state, std::size_t tick, bool held) const;
  // The state before each tick of the flight `held` (states[t - 1] before tick t), as far as it
  // gets.
  std::vector<flight_state> states_of(const std::vector<bool>& held) const;
  float speed() const { return speed_; }
  // What flying it once takes: a tick and each box met in it, counted once each.
  std::size_t work() const { return work_; }

 private:
  const box_body& course_;
  std::vector<std::vector<const box_body*>> met_;  // met_[t - 1]: the boxes at tick t
  float speed_;
  double margin_;
  std::size_t work_ = 0;
};

// What centring, weighing and measuring the flight `held` on `course` may take at most, in ticks
// flown and boxes met in them.
std::size_t forgiveness_cost(const std::vector<bool>& held, const timing_course& course);
// The most that may take, about two seconds: four times what the longest, most crowded shipped
// level takes. A flight that would take more is planned and not measured.
inline constexpr std::size_t forgiveness_budget = 200000000;

// A winning flight with each press and release moved, one at a time, to the middle of the ticks
// it may move in alone and still win on `course`: the same presses, as far from a crash as each
// may be.
std::vector<bool> centred_timing(std::vector<bool> held, const timing_course& course);

// The share (0 to 1) of `samples` flights like `held`, with every press and release slipped at
// random as `forgiveness` says, that win on `course`.
double slipped_win_share(const std::vector<bool>& held, const timing_course& course,
                         std::size_t samples);

// How far the presses and releases of the winning flight `held` may slip on `course` (the game's
// own test), with `samples` random slips.
forgiveness forgiveness_of(const std::vector<bool>& held, const timing_course& course,
                           std::size_t samples);

// The samples `check` draws for a flight's share of wins.
inline constexpr std::size_t slip_samples = 1000;

// A standard normal number from two of the generator's words (Box and Muller's way): the
// generator's words are the same everywhere, where the library's distributions need not be.
double normal_of(std::mt19937& words);

// Where a box is drawn, in the plane the eye looks along (x = 0): the ranges of its corners'
// distance and height, for a box drawn across x = 0.
struct drawn_box {
  std::size_t number;  // 1-based
  double near, far, low, high;
};
// The boxes of `stored` drawn across the eye's line, in file order. The game draws every record
// in its corner colours or its texture; one with neither bit has all its corners at the origin and
// is passed over.
std::vector<drawn_box> drawn_boxes(const level_record& stored);
// The tangent of half the picture's height angle: a point is in the picture when it is no more
// than this times its distance ahead above or below the eye.
double half_view();

// For each tick of `flight` that enters the distance range of boxes, when the way past them comes
// into sight.
std::vector<sight> sights_of(const std::vector<flight_point>& flight, const level_record& stored,
                             const std::vector<obstacle>& boxes);

}  // namespace veltrask::tool
