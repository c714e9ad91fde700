/*
 * Seeds `rand` at two points, from the stored replay seeds if there are any and otherwise from the
 * clock, and remembers each value used.
 */
#include "core/random_seeds.h"

#include <cstdlib>
#include <ctime>
#include <optional>

namespace veltrask {

namespace {

std::optional<random_seeds> chosen;  // a replay's seeds
random_seeds given;

// Whole seconds, so two seedings within the same second start the same sequence.
std::uint32_t now() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

}  // namespace

void use_random_seeds(const random_seeds& seeds) {
  chosen = seeds;
}

void seed_for_build() {
  given.build = chosen ? chosen->build : now();
  std::srand(given.build);
}

void seed_for_flight() {
  given.flight = chosen ? chosen->flight : now();
  std::srand(given.flight);
}

random_seeds seeds_given() {
  return given;
}

void forget_random_seeds() {
  chosen = std::nullopt;
  given = random_seeds{};
}

}  // namespace veltrask
