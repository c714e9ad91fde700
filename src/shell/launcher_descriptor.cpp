/*
 * Turns decimal text into a descriptor number, without asking whether that descriptor is open.
 */
#include "shell/launcher_descriptor.h"

#include <unistd.h>

namespace veltrask {

int descriptor_named(const char* text) {
  constexpr long highest = 1000000;
  if (text == nullptr || *text == '\0') return -1;
  long number = 0;
  for (const char* digit = text; *digit != '\0'; ++digit) {
    // Tested before it grows, `number` reaches at most 10000009 and cannot overflow.
    if (*digit < '0' || *digit > '9' || number > highest) return -1;
    number = number * 10 + (*digit - '0');
  }
  return number > STDERR_FILENO && number <= highest ? static_cast<int>(number) : -1;
}

}  // namespace veltrask
