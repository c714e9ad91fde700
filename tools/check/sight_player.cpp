// The player who flies by sight (check/sight_player.h), flown on the game's own flight.
#include "check/sight_player.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "format/flight.h"
#include "format/scene.h"

namespace veltrask::tool {

namespace {

// A free stretch of height between drawn boxes and the course's bounds.
struct gap {
  double low, high;
};

// The level as the window shows it to flights of one speed: for every tick, the distance after
// it and the gaps the drawn boxes leave there (none listed: no box is drawn there).
struct shown_course {
  std::vector<float> distances;        // distances[t - 1]: after tick t
  std::vector<std::vector<gap>> gaps;  // gaps[t - 1]: at tick t's distance
  double low = 0;                      // the course's height bounds
  double high = 0;
};

shown_course shown_of(const level_record& stored, float speed, std::size_t ticks) {
  shown_course shown;
  shown.low = stored.course.min_y;
  shown.high = stored.course.max_y;
  flight_state state;
  state.forward_speed = speed;
  for (std::size_t tick = 1; tick <= ticks; ++tick) {
    state = flight_step(state, true);
    shown.distances.push_back(state.distance);
  }
  std::vector<drawn_box> drawn = drawn_boxes(stored);
  std::sort(drawn.begin(), drawn.end(),
            [](const drawn_box& a, const drawn_box& b) { return a.near < b.near; });
  // One sweep: distances only grow, so the boxes drawn at a tick are those begun and not ended.
  std::size_t begun = 0;
  std::vector<const drawn_box*> open;
  std::vector<gap> taken;
  shown.gaps.resize(ticks);
  for (std::size_t tick = 1; tick <= ticks; ++tick) {
    const double at = shown.distances[tick - 1];
    while (begun < drawn.size() && drawn[begun].near < at) open.push_back(&drawn[begun++]);
    std::erase_if(open, [at](const drawn_box* box) { return box->far <= at; });
    if (open.empty()) continue;
    taken.clear();
    for (const drawn_box* box : open) taken.push_back({box->low, box->high});
    std::sort(taken.begin(), taken.end(), [](const gap& a, const gap& b) { return a.low < b.low; });
    double from = shown.low;
    std::vector<gap>& free = shown.gaps[tick - 1];
    for (const gap& box : taken) {
      if (box.low > from) free.push_back({from, std::min(box.low, shown.high)});
      from = std::max(from, box.high);
      if (from >= shown.high) break;
    }
    if (from < shown.high) free.push_back({from, shown.high});
    // A stretch drawn shut shows no way through: the player keeps to the course's middle.
    if (free.empty()) free.push_back({shown.low, shown.high});
  }
  return shown;
}

// The gap among `gaps` the player at `height` steers for: one that is in the picture (the heights
// within `reach` of theirs) if any is, and of those the nearest to their height.
gap gap_for(const std::vector<gap>& gaps, double height, double reach) {
  gap best{0, 0};
  double nearest = std::numeric_limits<double>::infinity();
  bool in_picture = false;
  for (const gap& free : gaps) {
    const bool seen = std::max(free.low, height - reach) < std::min(free.high, height + reach);
    if (in_picture && !seen) continue;
    const double off = height < free.low    ? free.low - height
                       : height > free.high ? height - free.high
                                            : 0;
    if ((seen && !in_picture) || off < nearest) {
      nearest = off;
      best = free;
      in_picture = in_picture || seen;
    }
  }
  return best;
}

// The height the player aims at, looking at the picture after tick `seen` (0: the first picture)
// from height `height`: the middle of the way ahead that holds for as far as one height does,
// up to `sight_preview_ticks` ahead: the gaps met tick after tick, as long as they overlap.
double aim_of(const shown_course& shown, std::size_t seen, double height) {
  const double eye = seen == 0 ? 0 : shown.distances[seen - 1];
  double low = shown.low;
  double high = shown.high;
  const std::size_t last = std::min(shown.gaps.size(), seen + sight_preview_ticks);
  for (std::size_t tick = seen + 1; tick <= last; ++tick) {
    const double ahead = shown.distances[tick - 1] - eye;
    if (ahead >= far_plane) break;
    if (shown.gaps[tick - 1].empty()) continue;
    // Heights in the picture at that distance; nearer than the near plane, all of them.
    const double reach =
        ahead > near_plane ? half_view() * ahead : std::numeric_limits<double>::infinity();
    const gap next = gap_for(shown.gaps[tick - 1], height, reach);
    const double from = std::max(low, next.low);
    const double to = std::min(high, next.high);
    if (from >= to) {
      // The way turns: keep within the stretch before it, on the side of the gap after it.
      if (high - low <= 2 * sight_edge_margin) break;
      if (next.low >= high) return high - sight_edge_margin;
      return low + sight_edge_margin;
    }
    low = from;
    high = to;
  }
  return (low + high) / 2;
}

// Whether the player wants space held, looking at `state`, the picture after tick `seen`.
bool wants_held(const shown_course& shown, std::size_t seen, const flight_state& state) {
  const double judged = static_cast<double>(state.height) +
                        sight_lead_ticks * static_cast<double>(state.vertical_speed);
  return judged < aim_of(shown, seen, state.height);
}

// A change of the key the player has decided on, and the tick it comes down or up in.
struct key_change {
  std::size_t tick;
  bool held;
  std::size_t order;  // decisions counted from 1, in the order made
};

double cut_normal(std::mt19937& words) {
  return std::clamp(normal_of(words), -sight_spread_cut, sight_spread_cut);
}

// Where one crashed flight ended: the box that holds it, or the course's bounds.
std::size_t crashed_on(const std::vector<obstacle>& boxes, boxes_met& sweep,
                       const flight_state& state) {
  for (const std::size_t i : sweep.at(state.distance)) {
    if (inside_box(*boxes[i].body, state.height, state.distance)) return boxes[i].number;
  }
  return 0;
}

}  // namespace

std::size_t sight_delay_ticks(std::mt19937& words, double reaction_ms) {
  const double reaction = reaction_ms + sight_reaction_spread_ms * cut_normal(words);
  const double key = sight_key_spread_ms * cut_normal(words);
  const double ms = std::max(reaction + key, sight_fastest_reaction_ms);
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(ms / 25)));
}

std::size_t by_sight_cost(const timing_course& course) {
  // Each tick of each flight: the step and the boxes met (the course's own work), and the gaps
  // looked at ahead, about one a tick looked along.
  return sight_reactions_ms.size() * sight_flights *
         (course.work() + course.ticks() * (sight_preview_ticks + 1));
}

std::vector<sight_share> by_sight_shares(const level_record& stored,
                                         const std::vector<obstacle>& boxes,
                                         const timing_course& course) {
  const std::size_t ticks = course.ticks();
  const shown_course shown = shown_of(stored, course.speed(), ticks);
  boxes_met sweep(boxes);
  std::vector<sight_share> shares;
  std::vector<key_change> pending;
  for (const std::size_t reaction : sight_reactions_ms) {
    sight_share share{reaction, sight_flights, 0, {}};
    std::map<std::size_t, crash_place> places;
    std::mt19937 words(sight_seed);
    for (std::size_t flight = 0; flight < sight_flights; ++flight) {
      flight_state state;
      state.forward_speed = course.speed();
      bool wanted = wants_held(shown, 0, state);
      bool held = wanted;
      std::size_t decisions = 0;
      std::size_t applied = 0;
      pending.clear();
      bool crashed = false;
      for (std::size_t tick = 1; tick <= ticks && !crashed; ++tick) {
        // The latest decision whose key change has come by now.
        for (const key_change& change : pending) {
          if (change.tick <= tick && change.order > applied) {
            applied = change.order;
            held = change.held;
          }
        }
        std::erase_if(pending, [applied](const key_change& c) { return c.order <= applied; });
        if (!course.survives(state, tick, held)) {
          crashed = true;
          const std::size_t box = crashed_on(boxes, sweep, state);
          auto [at, fresh] =
              places.try_emplace(box, crash_place{box, state.distance, state.distance, 0});
          at->second.from = std::min(at->second.from, state.distance);
          at->second.to = std::max(at->second.to, state.distance);
          ++at->second.flights;
          break;
        }
        const bool wants = wants_held(shown, tick, state);
        if (wants != wanted) {
          wanted = wants;
          pending.push_back(
              {tick + sight_delay_ticks(words, static_cast<double>(reaction)), wants, ++decisions});
        }
      }
      if (!crashed) ++share.wins;
    }
    for (const auto& [box, place] : places) share.crashes.push_back(place);
    std::stable_sort(
        share.crashes.begin(), share.crashes.end(),
        [](const crash_place& a, const crash_place& b) { return a.flights > b.flights; });
    if (share.crashes.size() > 3) share.crashes.resize(3);
    shares.push_back(std::move(share));
  }
  return shares;
}

}  // namespace veltrask::tool
