// Conversions from float to int that truncate towards zero like a C cast, but saturate instead
// of overflowing: a distance or score far beyond the int range must not be undefined behaviour.
#pragma once

#include <climits>
#include <cmath>

namespace veltrask {

// trunc(value) as an int, clamped to [-INT_MAX, INT_MAX] so that its absolute value is always
// defined; NaN gives 0.
inline int trunc_to_int(double value) {
  if (std::isnan(value)) return 0;
  if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (value <= -static_cast<double>(INT_MAX)) return -INT_MAX;
  return static_cast<int>(value);
}

// |trunc(value)|
inline int abs_trunc(double value) {
  const int n = trunc_to_int(value);
  return n < 0 ? -n : n;
}

}  // namespace veltrask
