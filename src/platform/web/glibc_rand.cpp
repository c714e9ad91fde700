// The page's `rand` and `srand` draw glibc's numbers (glibc_random.h): one seed makes one tunnel
// in the page and natively. Defined here, they take the place of the C library's.
#include <cstdlib>

#include "platform/web/glibc_random.h"

namespace {

veltrask::glibc_random numbers;  // unseeded, as glibc's: seed 1

}  // namespace

extern "C" void srand(unsigned int seed) {
  numbers.seed_with(seed);
}

extern "C" int rand() {
  return numbers.draw();
}
