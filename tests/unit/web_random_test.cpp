// The page's `rand` draws what glibc's draws: checked here against the native game's own C
// library, seed by seed, over more draws than a long flight makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "platform/web/glibc_random.h"

namespace veltrask {
namespace {

TEST(WebRandom, DrawsGlibcsNumbersForEverySeed) {
  const std::uint32_t seeds[] = {0, 1, 2, 42, 127773, 1766030000U, 2147483647U, 2147483648U,
                                 4294967295U};
  for (const std::uint32_t seed : seeds) {
    std::srand(seed);
    glibc_random page(seed);
    for (int draw = 0; draw < 100000; ++draw) {
      const int native = std::rand();
      const int drawn = page.draw();
      ASSERT_EQ(drawn, native) << "seed " << seed << ", draw " << draw;
    }
  }
}

TEST(WebRandom, UnseededDrawsAsSeedOne) {
  glibc_random unseeded;
  std::srand(1);
  for (int draw = 0; draw < 100; ++draw) EXPECT_EQ(unseeded.draw(), std::rand());
}

}  // namespace
}  // namespace veltrask
