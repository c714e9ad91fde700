// Standard output thrown away while in scope: the tick and the loader trace several lines each
// time, which thousands of runs do not need to see.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace veltrask::testing {

class quiet_stdout {
 public:
  quiet_stdout() : saved_(dup(STDOUT_FILENO)) {
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
  }
  ~quiet_stdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  quiet_stdout(const quiet_stdout&) = delete;
  quiet_stdout& operator=(const quiet_stdout&) = delete;

 private:
  int saved_;
};

}  // namespace veltrask::testing
