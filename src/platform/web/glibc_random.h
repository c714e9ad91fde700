// The numbers glibc's `rand` draws (its default TYPE_3 additive generator), so that the page
// builds the same tunnel from a seed as the native game: the page's C library draws others.
// Written from the generator's published description: the seed spread over 31 words by
// 16807 x mod 2^31 - 1, then each word the sum of the words 31 and 3 before it (mod 2^32), the
// first 310 sums passed over, and each draw the next sum without its lowest bit.
#pragma once

#include <array>
#include <cstdint>

namespace veltrask {

class glibc_random {
 public:
  explicit glibc_random(std::uint32_t seed = 1) { seed_with(seed); }

  void seed_with(std::uint32_t seed) {
    std::int64_t word = static_cast<std::int32_t>(seed == 0 ? 1 : seed);
    std::array<std::uint32_t, 34> first{};
    first[0] = static_cast<std::uint32_t>(word);
    for (std::size_t i = 1; i < 31; ++i) {
      word = (16807 * word) % 2147483647;
      if (word < 0) word += 2147483647;
      first[i] = static_cast<std::uint32_t>(word);
    }
    for (std::size_t i = 31; i < 34; ++i) first[i] = first[i - 31];
    words_ = first;
    next_ = 0;  // words_[next_] is r[i - 34] for the next i
    for (int i = 34; i < 344; ++i) step();
  }

  // The next draw, 0 to 2^31 - 1.
  int draw() { return static_cast<int>(step() >> 1); }

 private:
  // r[i] = r[i - 31] + r[i - 3], kept in a ring of the last 34 words.
  std::uint32_t step() {
    const std::uint32_t sum = words_[(next_ + 3) % 34] + words_[(next_ + 31) % 34];
    words_[next_] = sum;
    next_ = (next_ + 1) % 34;
    return sum;
  }

  std::array<std::uint32_t, 34> words_{};
  std::size_t next_ = 0;
};

}  // namespace veltrask
