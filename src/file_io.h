// Helpers for the files the game and its tool read: one owner for a FILE*, one for a descriptor,
// and reading a whole regular file without ever blocking on a FIFO or a device.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace veltrask {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

// A file descriptor, closed when it goes.
class unique_fd {
 public:
  explicit unique_fd(int fd = -1) : fd_(fd) {}
  ~unique_fd();
  unique_fd(const unique_fd&) = delete;
  unique_fd& operator=(const unique_fd&) = delete;
  unique_fd(unique_fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  unique_fd& operator=(unique_fd&&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Opens `path` for reading without blocking and keeps it only when it is a regular file: a FIFO,
// socket, device or folder is refused (errno set), so that no read ever waits for a writer.
unique_fd open_regular_file(const std::string& path);

// The bytes of the regular file `path`, at most `limit` of them. `whole`: a file longer than
// `limit` is refused; otherwise only its first `limit` bytes are read. Nothing on any failure.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit,
                                             bool whole);

}  // namespace veltrask
