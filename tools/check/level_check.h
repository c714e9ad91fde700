// What an author needs to know about a level file that the game loads without complaint, as
// data: whether and how the level is won, what stops every flight, and what is wrong with the
// course and each box. The command line puts it into words (cli/check_words.h); `levels`, the
// tests and the build read it as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "source/level_file.h"

namespace veltrask::tool {

struct check_options {
  float speed = 2.0F;       // starting forward speed of the flights examined, units per tick
  std::string texture_dir;  // where texture names are looked up: the folder the game starts in
  // Whether to look for the most forgiving winning flight and measure it (`forgiveness`); without,
  // the plan is the safest flight with the fewest presses and its `forgiving` is left empty, for
  // callers that ask only whether a level is won, in a fraction of the time.
  bool forgiveness = true;
};

// Where a flight is after one tick.
struct flight_point {
  float distance;  // scene units ahead of the start
  float height;    // scene units, to a tenth
  bool held;       // space held in this tick
};

// Ticks first to last, both counted from 1, in which space is held.
struct held_span {
  std::size_t first;
  std::size_t last;
};

// Where the way past a box comes into sight: the flight enters the box's distance range in tick
// `tick`, through a gap between the boxes there and the course's bounds, and some part of that
// gap, at the box's near end, has been in the picture, in front of every nearer box drawn across
// the eye's line, since `warning` ticks before it.
struct sight {
  std::size_t box = 0;        // 1-based: the box entered (the nearest, when several are)
  std::size_t tick = 0;       // the tick that enters its distance range
  float distance = 0;         // the distance after that tick
  std::size_t warning = 0;    // ticks in sight before it, counted up to 200
  std::size_t hidden_by = 0;  // the box (1-based) that hid it before, 0: it was out of the view
};

// The ways that come into sight later than this before the flight gets there are named: about
// half a second, the time a player needs to see a gap and begin to climb or fall towards it.
inline constexpr std::size_t short_warning_ticks = 20;

// How far a person's timing may slip on a winning flight and still win. The flight is flown
// open-handed: every press and release moves by a whole number of ticks, the flight between them
// is the game's own, and nothing is corrected on the way.
struct forgiveness {
  // Every press and every release, moved alone, may come up to this many ticks early or late and
  // the flight still wins: the least over them all, counted up to `slack_examined`.
  std::size_t slack = 0;
  // The share (0 to 1) of `samples` flights that win when every press and release slips by a
  // random whole number of ticks, drawn from a normal spread of one tick (25 ms), with a fixed
  // seed: the same level gives the same share on every run.
  double win_share = 0;
  std::size_t samples = 0;  // 0: not measured (not asked for, or the flight is too long)
  // The longest run of presses and releases one after another of which each, moved alone two
  // ticks early or late, crashes the flight: where a person must keep within 25 ms. Its count
  // (0: none), the distances of its first and last, and the ticks it lasts.
  std::size_t tight_count = 0;
  float tight_from = 0;
  float tight_to = 0;
  std::size_t tight_ticks = 0;
};

// The most slack `forgiveness` counts: 12 ticks, 300 ms, more than any person needs.
inline constexpr std::size_t slack_examined = 12;
// A press or release that may move no more than this many ticks alone is tight.
inline constexpr std::size_t tight_slack = 1;

// One winning flight: space held in `held` and in no other tick, past the far end in tick
// `win_tick`. Flown with the game's own floats, it never comes nearer than `clearance` to any
// bound of the course or of a box met (negative: it goes that far into one); it comes that near
// after the tick that ends at distance `tightest`.
struct winning_plan {
  std::vector<held_span> held;
  std::size_t win_tick = 0;
  double clearance = 0;
  float tightest = 0;
  std::vector<flight_point> flight;  // where it is after each tick, for the picture
  std::vector<sight> sights;         // every box the flight passes, in the order met
  forgiveness forgiving;             // how far its presses and releases may slip
};

// The way past the box that comes into sight last before the flight gets there, or none when
// the flight passes no box.
std::optional<sight> shortest_warning(const winning_plan& plan);

// How hard the flight is for a person: the share of its slipped flights that crash, in percent
// (0: every one wins, 100: none does), from `forgiving`; NaN when that was not measured. The
// shipped levels climb by it at speed 2.
double difficulty(const winning_plan& plan);

// A winning flight nearer than this to a bound may owe its win to the rounding of the game's
// floats: a tenth of a unit, the grid the search flies on.
inline constexpr double clear_margin = 0.1;

// What one check says about winning, once: every other finding agrees with it.
enum class verdict {
  won,      // a flight wins keeping at least `clear_margin` from every bound: `plan`, one that does
  grazing,  // every winning flight comes nearer a bound than that: `plan`, one of them
  not_won,  // no flight wins: `not_won`
  unknown,  // the search gave up: `gave_up`
};

// Colour components outside 0 to 1, which OpenGL clamps.
struct colour_fault {
  bool out_of_range = false;  // some component is a number outside 0 to 1
  double low = 0;             // the lowest component, at most 0
  double high = 1;            // the highest component, at least 1
  bool nan = false;           // some component is NaN
};

// What is wrong with the course itself; several may hold.
struct course_findings {
  bool no_room = false;                 // its height range is empty
  bool far_end_behind = false;          // its far end is not ahead of the start
  bool start_stored = false;            // the file stores a start other than the origin (unused)
  bool start_outside_height = false;    // height 0 is outside it: every flight crashes at once
  bool start_outside_distance = false;  // distance 0 is outside its distance range
  std::optional<colour_fault> colour;
};

// Why the game cannot use a box's texture file.
enum class texture_trouble {
  empty_name,
  missing,
  cannot_stat,  // `reason` says why
  folder,
  fifo,
  socket,
  device,
  not_regular,
  cannot_read,  // `reason` says why
  wrong_size,   // the game reads it, but it is not 196,608 bytes: `size`
};

enum class box_fault {
  never_hit,        // its height or distance range is empty
  start_inside,     // the flight starts inside it
  outside,          // it lies wholly outside the course
  reaches_outside,  // part of it lies outside the course
  beside,           // it lies beside the course's x, yet stops flights: x is never tested
  texture,          // its texture file: see `texture`
  never_reached,    // no flight at the speed examined comes to its height at its distance
  colour,           // colour components outside 0 to 1: see `colour`
  narrow,           // drawn across part of the course's x only, yet it blocks the whole width:
                    // see `drawn_x`
  no_box,           // its header byte has neither bit: the game keeps an all-zero record, never
                    // drawn nor hit; a run of such records is one finding, `box` to `last`
};

// One finding of one box. The findings come box by box for the faults of place, then the
// textures, then the boxes never reached, then the colours. All but `narrow` are likely faults;
// a narrow box may be meant.
struct box_finding {
  std::size_t box = 0;   // 1-based, as `dump` counts boxes
  std::size_t last = 0;  // for `no_box`: the last record of the run (1-based)
  box_fault fault = box_fault::never_hit;
  // For `texture`:
  texture_trouble texture = texture_trouble::missing;
  std::string texture_name;
  std::string path;           // where the file was looked for
  std::string reason;         // the system's words for `cannot_stat` and `cannot_read`
  std::uintmax_t size = 0;    // for `wrong_size`
  colour_fault colour;        // for `colour`
  float drawn_x[2] = {0, 0};  // for `narrow`: the x its corners span
};

// When no flight wins: how far the last ones got and what ended them there.
struct stop {
  float furthest = 0;              // distance after the last tick any flight survived
  std::vector<std::size_t> boxes;  // the boxes (1-based) that end the last flights
  bool course_bounds = false;      // the course's height bounds end some no box ends
};

// Where by-sight flights crash: on one box, or on the course's floor or ceiling, and the
// distances they crash at there.
struct crash_place {
  std::size_t box = 0;  // 1-based; 0: the course's height bounds
  float from = 0;       // the nearest and the furthest distance a flight crashes at here
  float to = 0;
  std::size_t flights = 0;
};

// What a player who flies by sight, reacting `reaction_ms` late, wins: flown as the model of
// check/sight_player.h says, `flights` times.
struct sight_share {
  std::size_t reaction_ms = 0;
  std::size_t flights = 0;
  std::size_t wins = 0;
  std::vector<crash_place> crashes;  // where the most crash, most first, three at most
  double win_share() const {
    return flights == 0 ? 0 : static_cast<double>(wins) / static_cast<double>(flights);
  }
};

struct check_result {
  float speed = 2.0F;  // the speed examined
  course_findings course;
  std::size_t textured_boxes = 0;
  std::vector<box_finding> boxes;
  verdict outcome = verdict::unknown;
  std::string gave_up;               // why the search of every flight gave up, "" if it did not
  std::optional<stop> not_won;       // the search ran and no flight wins
  std::optional<winning_plan> plan;  // a flight wins: the most forgiving one found
  // With `forgiveness` asked for: what players flying by sight win at each reaction delay
  // examined, whether or not any flight wins (empty: not measured, the course too long).
  std::vector<sight_share> by_sight;
};

// Whether a flight wins at the speed examined, keeping clear of every bound. `levels`, the
// build's plans and the tests all ask this.
inline bool won(const check_result& result) {
  return result.outcome == verdict::won;
}

// Looks at the course, the start, every box, every texture and every colour, and examines every
// flight the space key allows: which boxes any of them reaches, whether one gets past the far
// end, and of those that do, the one most forgiving of a person's timing (fewest presses, each
// press and release in the middle of the ticks it may move in), how far it keeps from every
// bound, and where on it the way ahead comes into sight. Flies with the game's own
// `flight_step`; keeps no state between calls.
check_result check_level(const level_record& level, const check_options& options);

}  // namespace veltrask::tool

namespace veltrask::tool {

// The most steps all of `check_level`'s searches together may take, before any has started.
std::size_t search_steps_at_most();

}  // namespace veltrask::tool
