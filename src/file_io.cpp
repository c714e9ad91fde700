/*
 * Opens and reads regular files through a descriptor that its owner closes. `read_regular_file`
 * relies on `open_regular_file` to turn away everything else before the first read.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace veltrask {

unique_fd::~unique_fd() {
  if (fd_ >= 0) close(fd_);
}

unique_fd open_regular_file(const std::string& path) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  unique_fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return fd;
  struct stat info {};
  if (fstat(fd.get(), &info) != 0) return unique_fd();
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return unique_fd();
  }
  // A regular file never blocks; reads go on in the ordinary mode.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit,
                                             bool whole) {
  const unique_fd fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) break;
    const auto n = static_cast<std::size_t>(got);
    // With a limit of 100, 90 bytes held and 20 just read, `whole` refuses the file; otherwise 10
    // more are kept.
    if (bytes.size() + n > limit) {
      if (whole) return std::nullopt;
      bytes.append(buffer, limit - bytes.size());
      break;
    }
    bytes.append(buffer, n);
  }
  return bytes;
}

}  // namespace veltrask
