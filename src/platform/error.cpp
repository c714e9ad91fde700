/*
 * Prints and flushes the message, publishes it, then exits, so callers never resume.
 */
#include "core/error.h"

#include <cstdio>
#include <cstdlib>

#include "core/events.h"

namespace veltrask {

void error(const std::string& message) {
  std::printf("[E] %s\n", message.c_str());
  std::fflush(stdout);
  publish_error(message);
  std::exit(1);
}

}  // namespace veltrask
