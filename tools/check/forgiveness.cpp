// How forgiving a winning flight is of a person's timing: every press and release moved by whole
// ticks, at random (the share of wins), or one at a time (the slack, the tight stretches, and the
// centring that makes a flight as forgiving as its presses allow).
// The flights between presses and releases are the game's own `flight_step`, tested with the
// game's own `level_collision`.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <tuple>

#include "check/check_parts.h"

namespace veltrask::tool {

timing_course::timing_course(const level_record& stored, const std::vector<obstacle>& boxes,
                             float speed, std::size_t ticks, double margin)
    : course_(stored.course), speed_(speed), margin_(margin) {
  boxes_met sweep(boxes);
  flight_state state;
  state.forward_speed = speed;
  met_.reserve(ticks);
  for (std::size_t tick = 1; tick <= ticks; ++tick) {
    state = flight_step(state, true);
    std::vector<const box_body*> met;
    for (const std::size_t i : sweep.at(state.distance)) met.push_back(boxes[i].body);
    work_ += 1 + met.size();
    met_.push_back(std::move(met));
  }
}

bool timing_course::survives(flight_state& state, std::size_t tick, bool held) const {
  if (held) state = press_space(state);
  state = flight_step(state, held);
  const std::vector<const box_body*>& met = met_[tick - 1];
  if (margin_ <= 0) {
    const level_outcome outcome = level_collision(course_, met, state.height, state.distance);
    return outcome.boxes_hit == 0 && !outcome.above && !outcome.below;
  }
  const double y = state.height;
  if (y > course_.max_y - margin_ || y < course_.min_y + margin_) return false;
  return std::none_of(met.begin(), met.end(), [&](const box_body* box) {
    return box->min_y - margin_ < y && y < box->max_y + margin_;
  });
}

bool timing_course::wins_from(flight_state state, std::size_t from,
                              const std::vector<bool>& held) const {
  for (std::size_t tick = from; tick <= ticks(); ++tick) {
    if (!survives(state, tick, tick <= held.size() && held[tick - 1])) return false;
  }
  return true;
}

bool timing_course::wins(const std::vector<bool>& held) const {
  flight_state start;
  start.forward_speed = speed_;
  return wins_from(start, 1, held);
}

std::vector<flight_state> timing_course::states_of(const std::vector<bool>& held) const {
  std::vector<flight_state> states;
  flight_state state;
  state.forward_speed = speed_;
  for (std::size_t tick = 1; tick <= ticks(); ++tick) {
    states.push_back(state);
    if (!survives(state, tick, tick <= held.size() && held[tick - 1])) break;
  }
  return states;
}

namespace {

// A press (space held from `tick` on) or a release (space free from `tick` on).
struct timing_event {
  std::size_t tick;
  bool press;
};

std::vector<timing_event> events_of(const std::vector<bool>& held) {
  std::vector<timing_event> events;
  bool before = false;
  for (std::size_t tick = 1; tick <= held.size(); ++tick) {
    if (held[tick - 1] != before) events.push_back({tick, held[tick - 1]});
    before = held[tick - 1];
  }
  return events;
}

// `held` with event `at` moved by `by` ticks, which keeps it strictly between its neighbours.
std::vector<bool> moved(std::vector<bool> held, const timing_event& at, long by) {
  const long from = static_cast<long>(at.tick) + std::min(by, 0L);
  const long to = static_cast<long>(at.tick) + std::max(by, 0L);
  // Earlier: the ticks between take the state after the event; later: the state before it.
  const bool value = by < 0 ? at.press : !at.press;
  for (long tick = from; tick < to; ++tick) {
    if (tick >= 1 && static_cast<std::size_t>(tick) <= held.size()) {
      held[static_cast<std::size_t>(tick) - 1] = value;
    }
  }
  return held;
}

// The flight `holds` gives when press and release ticks are `ticks` (pairs in order, a release
// past the flight's end left out): space held from each press up to its release, at least the
// press's own tick, the first press no earlier than tick 1; holds that meet merge.
std::vector<bool> held_of(const std::vector<timing_event>& events, const std::vector<long>& ticks,
                          std::size_t length) {
  std::vector<bool> held(length, false);
  for (std::size_t j = 0; j < events.size(); ++j) {
    if (!events[j].press) continue;
    const long press = std::max(ticks[j], 1L);
    const long release =
        std::max(j + 1 < events.size() ? ticks[j + 1] : static_cast<long>(length) + 1, press + 1);
    for (long tick = press; tick < release && tick <= static_cast<long>(length); ++tick) {
      held[static_cast<std::size_t>(tick) - 1] = true;
    }
  }
  return held;
}

// The furthest ticks event `j` may move alone, early (negative) and late, up to `limit` each
// way, and the flight `held` still win on `course`; `states` are the flight's states before each
// tick. With `past_neighbours`, the event may pass the events beside it as a person's press or
// release would (a press still holds its own tick; holds that meet merge); else it stays strictly
// between them, so that the flight keeps its presses.
std::pair<long, long> window_of(const std::vector<bool>& held,
                                const std::vector<flight_state>& states,
                                const std::vector<timing_event>& events, std::size_t j,
                                const timing_course& course, long limit, bool past_neighbours) {
  const long tick = static_cast<long>(events[j].tick);
  const long end = static_cast<long>(course.ticks()) + 1;
  long low = 1;
  long high = end;
  if (!past_neighbours) {
    low = j == 0 ? 1 : static_cast<long>(events[j - 1].tick) + 1;
    high = j + 1 == events.size() ? end : static_cast<long>(events[j + 1].tick) - 1;
  }
  std::vector<long> ticks;
  ticks.reserve(events.size());
  for (const timing_event& event : events) ticks.push_back(static_cast<long>(event.tick));
  const auto still_wins = [&](long by) {
    const std::size_t from = static_cast<std::size_t>(std::min(tick, tick + by));
    if (from > states.size()) return false;
    if (!past_neighbours)
      return course.wins_from(states[from - 1], from, moved(held, events[j], by));
    ticks[j] = tick + by;
    const std::vector<bool> flight = held_of(events, ticks, held.size());
    ticks[j] = tick;
    return course.wins_from(states[from - 1], from, flight);
  };
  long early = 0;
  while (early < limit && tick - early - 1 >= low && still_wins(-early - 1)) ++early;
  long late = 0;
  while (late < limit && tick + late + 1 <= high && still_wins(late + 1)) ++late;
  return {-early, late};
}

// Moves are looked for this many ticks each way: a press that may move half a second is centred
// well enough.
constexpr long centring_reach = 20;

// The seed of the slips, for shares that are the same on every run.
constexpr std::uint32_t slip_seed = 28;

// Random slips of every event of a flight, `samples` flights' worth, drawn once: flights with the
// same events moved are weighed on the same slips, so that a move that wins more often is better
// and not luckier. Each a whole number of ticks, rounded from a normal spread of one tick.
class slip_draws {
 public:
  slip_draws(std::size_t events, std::size_t samples) : events_(events), samples_(samples) {
    std::mt19937 words(slip_seed);
    slips_.reserve(events * samples);
    for (std::size_t i = 0; i < events * samples; ++i)
      slips_.push_back(std::lround(normal_of(words)));
  }

  // How many of the slipped flights of `events` win on `course`.
  std::size_t wins(const std::vector<timing_event>& events, const timing_course& course) const {
    std::vector<long> ticks(events.size());
    std::size_t won = 0;
    for (std::size_t sample = 0; sample < samples_; ++sample) {
      for (std::size_t j = 0; j < events.size(); ++j) {
        ticks[j] = static_cast<long>(events[j].tick) + slips_[sample * events_ + j];
      }
      if (course.wins(held_of(events, ticks, course.ticks()))) ++won;
    }
    return won;
  }

 private:
  std::size_t events_;
  std::size_t samples_;
  std::vector<long> slips_;
};

}  // namespace

double normal_of(std::mt19937& words) {
  const double u1 = (static_cast<double>(words()) + 0.5) / 4294967296.0;
  const double u2 = (static_cast<double>(words()) + 0.5) / 4294967296.0;
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::acos(-1.0) * u2);
}

std::size_t forgiveness_cost(const std::vector<bool>& held, const timing_course& course) {
  // Four passes of centring, each flying every event's moves and the flight once; the slipped
  // flights; and each event's moves for its slack.
  const std::size_t events = events_of(held).size();
  const auto reach = static_cast<std::size_t>(centring_reach);
  return course.work() * (slip_samples + 1 + events * (4 * (2 * reach + 1) + 2 * slack_examined));
}

std::vector<bool> centred_timing(std::vector<bool> held, const timing_course& course) {
  // A few passes: each move changes what the others may do.
  for (int pass = 0; pass < 4; ++pass) {
    bool any = false;
    for (std::size_t j = 0;; ++j) {
      const std::vector<timing_event> events = events_of(held);
      if (j >= events.size()) break;
      const std::vector<flight_state> states = course.states_of(held);
      const auto [early, late] = window_of(held, states, events, j, course, centring_reach, false);
      const long by = (early + late) / 2;
      if (by == 0) continue;
      held = moved(held, events[j], by);
      any = true;
    }
    if (!any) break;
  }
  return held;
}

double slipped_win_share(const std::vector<bool>& held, const timing_course& course,
                         std::size_t samples) {
  const std::vector<timing_event> events = events_of(held);
  const std::size_t wins = slip_draws(events.size(), samples).wins(events, course);
  return samples == 0 ? 0 : static_cast<double>(wins) / static_cast<double>(samples);
}

forgiveness forgiveness_of(const std::vector<bool>& held, const timing_course& course,
                           std::size_t samples) {
  forgiveness found;
  const std::vector<timing_event> events = events_of(held);
  const std::size_t length = course.ticks();

  // The share: each event slipped by a whole number of ticks, rounded from a normal spread of
  // one tick.
  found.samples = samples;
  found.win_share = slipped_win_share(held, course, samples);

  // The tight stretches: events one after another that may not move two ticks alone.
  const std::vector<flight_state> states = course.states_of(held);
  std::vector<float> distances;
  {
    flight_state state;
    state.forward_speed = course.speed();
    for (std::size_t tick = 1; tick <= length; ++tick) {
      state = flight_step(state, false);
      distances.push_back(state.distance);
    }
  }
  const auto distance_at = [&](std::size_t tick) {
    return distances[std::min(tick, distances.size()) - 1];
  };
  // The slack, the least of every event's own, and the tight stretches: events one after
  // another that may not move more than `tight_slack` ticks alone, one way or the other.
  found.slack = slack_examined;
  std::size_t run = 0;
  std::size_t first = 0;
  for (std::size_t j = 0; j < events.size(); ++j) {
    const auto [early, late] =
        window_of(held, states, events, j, course, static_cast<long>(slack_examined), true);
    const std::size_t slack = static_cast<std::size_t>(std::min(-early, late));
    found.slack = std::min(found.slack, slack);
    if (slack > tight_slack) {
      run = 0;
      continue;
    }
    if (run == 0) first = j;
    ++run;
    const std::size_t lasts = events[j].tick - events[first].tick;
    if (lasts > found.tight_ticks || (lasts == found.tight_ticks && run > found.tight_count)) {
      found.tight_count = run;
      found.tight_ticks = lasts;
      found.tight_from = distance_at(events[first].tick);
      found.tight_to = distance_at(events[j].tick);
    }
  }
  return found;
}

}  // namespace veltrask::tool
