// The seeds of `rand`: the game seeds it twice, before the level is made and after, with the
// calendar time in seconds; a replay hands in the seeds its flight had, so that the tunnel is
// built and extended again as it was. Either way the seeds given are told at the start.
#pragma once

#include <cstdint>

namespace veltrask {

struct random_seeds {
  std::uint32_t build = 0;   // before the level is made: the tunnel's first 500 units
  std::uint32_t flight = 0;  // after: the frames appended while flying
};

// From now on the seeds are these instead of the time.
void use_random_seeds(const random_seeds& seeds);

// Seeds `rand` before the level is made, or for the flight, and keeps what it was seeded with.
void seed_for_build();
void seed_for_flight();

// The seeds given so far.
random_seeds seeds_given();

// Back to the time, nothing given, for tests.
void forget_random_seeds();

}  // namespace veltrask
