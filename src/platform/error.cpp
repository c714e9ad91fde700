#include "core/error.h"

#include <cstdio>
#include <cstdlib>

namespace veltrask {

void error(const std::string& message) {
  std::printf("[E] %s\n", message.c_str());
  std::fflush(stdout);
  std::exit(1);
}

}  // namespace veltrask
