// Ends the test process if the code under test hangs: the default action of SIGALRM kills it, and
// the run reports the test as failed instead of waiting for ever.
#pragma once

#include <unistd.h>

namespace veltrask::testing {

class hang_guard {
 public:
  explicit hang_guard(unsigned int seconds) { alarm(seconds); }
  ~hang_guard() { alarm(0); }
  hang_guard(const hang_guard&) = delete;
  hang_guard& operator=(const hang_guard&) = delete;
};

}  // namespace veltrask::testing
