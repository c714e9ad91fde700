// The one fatal-error exit of the game.
#pragma once

#include <string>

namespace veltrask {

// Prints "[E] <message>" on standard output, tells the event listeners, and ends the process with
// status 1. Tests, the level
// tool and the fuzzers link their own version, which throws `fatal_error` instead.
[[noreturn]] void error(const std::string& message);

// What the non-exiting versions of `error` throw.
struct fatal_error {
  std::string message;
};

}  // namespace veltrask
