// A player who flies by sight: one who meets the level for the first time and steers by what the
// window shows. Every figure of the model is here, one constant a line, so that a reader can
// weigh it and the shares it gives repeat on every run.
//
// The player, tick by tick:
// - looks at the picture of the tick just flown: their height, how fast they rise or sink, and the
//   passage ahead as the window draws it (the boxes as drawn across the eye's line, within the
//   view's height at their distance and no further than the far plane);
// - looks along the way ahead, up to `sight_preview_ticks` of flight and no further than the far
//   plane: at each distance the gap nearest their height that the picture shows (within the
//   view's height there; any gap when none is); aims at the middle of the heights that pass all
//   of those gaps, from the nearest on for as long as they overlap (with no box ahead: the middle
//   of the course's height); where the way turns to a gap that does not overlap them, at
//   `sight_edge_margin` inside their side nearer that gap instead;
// - wants space held while the height they would reach in `sight_lead_ticks` at their present
//   vertical speed is below that aim, and free otherwise;
// - when what they want changes, the key follows after a reaction delay (a normal spread about the
//   delay examined) and a timing spread of the finger (a normal spread about 0), each cut at
//   `sight_spread_cut` standard deviations, never sooner than `sight_fastest_reaction_ms`. A later
//   decision that lands first wins; the earlier one is then forgotten.
// Before the first tick the player has looked at the first picture as long as they liked: what it
// asks for is done from tick 1.
// The flight is the game's own (`flight_step`, `level_collision`), so a crash is the game's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/check_parts.h"

namespace veltrask::tool {

// The reaction delays examined, ms: a quick, a typical and a slow adult's response to what they
// see.
inline constexpr std::array<std::size_t, 3> sight_reactions_ms = {150, 200, 250};
// Standard deviation of one reaction about the delay examined, ms.
inline constexpr double sight_reaction_spread_ms = 40;
// Standard deviation of when the key goes down or up about the moment meant, ms.
inline constexpr double sight_key_spread_ms = 25;
// Draws of either spread are cut this many standard deviations from their middle.
inline constexpr double sight_spread_cut = 3;
// No response to a picture comes sooner than this, ms: faster is a guess, not a reaction.
inline constexpr double sight_fastest_reaction_ms = 100;
// How far ahead of their height the player judges, ticks at their present vertical speed.
inline constexpr double sight_lead_ticks = 10;
// How far ahead the player looks for the next gap, ticks of flight (1.5 s).
inline constexpr std::size_t sight_preview_ticks = 60;
// Where the way ahead turns, how far inside the stretch before the turn the player keeps, units.
inline constexpr double sight_edge_margin = 4;
// Flights flown at each delay.
inline constexpr std::size_t sight_flights = 200;
// The seed of the spreads, the same at every delay and on every run.
inline constexpr std::uint32_t sight_seed = 35;

// What flying `sight_flights` by-sight flights at each delay on `course` may take, in ticks
// flown, boxes met and gaps looked at.
std::size_t by_sight_cost(const timing_course& course);
// The most that may take, as `forgiveness_budget`; a longer level is not flown by sight.
inline constexpr std::size_t by_sight_budget = 200000000;

// The by-sight shares at each delay of `sight_reactions_ms`, on `course` (the game's own test)
// whose ticks end past the far end, with the level's picture from `stored` and its boxes `boxes`.
std::vector<sight_share> by_sight_shares(const level_record& stored,
                                         const std::vector<obstacle>& boxes,
                                         const timing_course& course);

// The delay, in whole ticks (at least 1), of a response drawn from `words` for a player of
// `reaction_ms`: the spreads as the constants above say.
std::size_t sight_delay_ticks(std::mt19937& words, double reaction_ms);

}  // namespace veltrask::tool
