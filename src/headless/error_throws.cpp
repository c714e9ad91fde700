// `error` for programs that must survive a fatal condition and report it: the level tool, the
// unit tests and the fuzzers. It throws instead of ending the process.
#include "core/error.h"

namespace veltrask {

void error(const std::string& message) {
  throw fatal_error{message};
}

}  // namespace veltrask
