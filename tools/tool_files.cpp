#include "tool_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "error.h"

namespace veltrask::tool {

namespace {

std::string reason(int code) {
  return std::strerror(code);
}

// Closes a descriptor when it goes.
class descriptor {
 public:
  explicit descriptor(int fd) : fd_(fd) {}
  ~descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  descriptor(const descriptor&) = delete;
  descriptor& operator=(const descriptor&) = delete;

  int get() const { return fd_; }
  // Closes now, reporting the error a delayed write may only show here.
  int close_checked() {
    const int result = close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

std::string size_text(std::size_t bytes) {
  if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// What a file that is not a plain file or device is, in words, or nullptr for one the tool reads.
const char* unreadable_type(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return nullptr;
}

// Reads from `fd` until its end or until `most` bytes; true when the input ended within them.
bool read_up_to(int fd, const std::string& name, std::size_t most, std::string& bytes) {
  constexpr std::size_t chunk = 64 * 1024;
  for (;;) {
    const std::size_t want = std::min(chunk, most - bytes.size());
    if (want == 0) return false;
    const std::size_t had = bytes.size();
    bytes.resize(had + want);
    const ssize_t got = read(fd, bytes.data() + had, want);
    if (got < 0) {
      bytes.resize(had);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        error(name + ": has no data without waiting for it; the tool reads only files");
      }
      error(name + ": cannot read (" + reason(errno) + ")");
    }
    bytes.resize(had + static_cast<std::size_t>(got));
    if (got == 0) return true;
  }
}

// The input, refused as the header says; reads at most `most` bytes and tells whether it ended.
std::string read_some(const std::string& path, const input_kind& kind, std::size_t most,
                      bool& ended) {
  const std::string name = input_name(path);
  std::string bytes;
  if (path == "-") {
    // Standard input is what the user gave on purpose, a pipe most of all: waiting for it is
    // what they asked for.
    ended = read_up_to(STDIN_FILENO, name, most, bytes);
    return bytes;
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer.
  descriptor fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) error(name + ": " + kind.cannot_open + " (" + reason(errno) + ")");
  struct stat about {};
  if (fstat(fd.get(), &about) != 0) error(name + ": cannot read (" + reason(errno) + ")");
  if (const char* type = unreadable_type(about.st_mode)) {
    error(name + ": is " + type + ", not " + kind.what +
          (S_ISDIR(about.st_mode) ? "" : "; give its contents on standard input ('-') instead"));
  }
  ended = read_up_to(fd.get(), name, most, bytes);
  return bytes;
}

// Holds off the signals that end a process from the keyboard or a shell while the output is
// written and renamed, so that an interrupted tool leaves no temporary file: a signal that
// arrives meanwhile ends the tool right after.
class held_signals {
 public:
  held_signals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
    sigprocmask(SIG_BLOCK, &held, &saved_);
  }
  ~held_signals() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;

 private:
  sigset_t saved_{};
};

void write_all(int fd, std::string_view bytes, const std::string& name) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      error(name + ": cannot write (" + reason(errno) + ")");
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// The file a path names after following every symbolic link, or the path of the last link's
// target when that does not exist yet.
std::filesystem::path followed(const std::filesystem::path& path) {
  std::filesystem::path at = path;
  for (int links = 0; links < 40; ++links) {
    std::error_code fault;
    if (!std::filesystem::is_symlink(at, fault)) return at;
    const std::filesystem::path target = std::filesystem::read_symlink(at, fault);
    if (fault) return at;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return at;  // a loop of links: the open below reports it
}

mode_t current_umask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Writes a regular file through a temporary file beside it and a rename.
void replace_file(const std::filesystem::path& target, std::string_view bytes,
                  const std::string& name, const struct stat* old) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  // A short fixed name: the output's own name may be too long to take a suffix.
  std::string temp = (folder / ".veltrask3d-level.XXXXXX").string();
  const held_signals held;
  descriptor fd(mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) error(name + ": cannot write (" + reason(errno) + ")");
  const auto fail = [&](int code) {
    unlink(temp.c_str());
    error(name + ": cannot write (" + reason(code) + ")");
  };
  try {
    write_all(fd.get(), bytes, name);
  } catch (...) {
    unlink(temp.c_str());
    throw;
  }
  const mode_t mode = old != nullptr ? (old->st_mode & 07777) : (0666 & ~current_umask());
  if (fchmod(fd.get(), mode) != 0) fail(errno);
  if (old != nullptr && (old->st_uid != geteuid() || old->st_gid != getegid())) {
    // Keeps the owner where the tool may (as root); elsewhere the file becomes the user's own.
    if (fchown(fd.get(), old->st_uid, old->st_gid) != 0 && errno != EPERM) fail(errno);
  }
  if (fsync(fd.get()) != 0) fail(errno);
  if (fd.close_checked() != 0) fail(errno);
  if (rename(temp.c_str(), target.c_str()) != 0) fail(errno);
  // The rename itself reaches the disk with the folder.
  const descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
}

}  // namespace

std::string input_name(const std::string& path) {
  return path == "-" ? "standard input" : path;
}

std::string output_name(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

std::string read_input(const std::string& path, const input_kind& kind) {
  bool ended = false;
  std::string bytes = read_some(path, kind, kind.limit + 1, ended);
  if (!ended) {
    error(input_name(path) + ": longer than " + size_text(kind.limit) + ", far more than " +
          kind.what + " ever holds; the tool reads no more of it");
  }
  return bytes;
}

std::string read_input_start(const std::string& path, const input_kind& kind, std::size_t size) {
  bool ended = false;
  return read_some(path, kind, size, ended);
}

void write_output(const std::string& path, std::string_view bytes) {
  const std::string name = output_name(path);
  if (path == "-") {
    write_all(STDOUT_FILENO, bytes, name);
    return;
  }
  const std::filesystem::path target = followed(path);
  struct stat old {};
  if (stat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) error(name + ": cannot write (" + reason(errno) + ")");
    replace_file(target, bytes, name, nullptr);
    return;
  }
  if (S_ISDIR(old.st_mode)) error(name + ": is a folder; name a file to write");
  if (S_ISREG(old.st_mode)) {
    // A file the user may not write is protected on purpose: renaming over it would get round
    // that.
    if (access(target.c_str(), W_OK) != 0) {
      error(name + ": cannot write (" + reason(errno) + "); the file was left as it was");
    }
    replace_file(target, bytes, name, &old);
    return;
  }
  // A device or a FIFO is written as it stands: it cannot be replaced, and /dev/null or
  // /dev/stdout is what the user asked for. A FIFO with no reader is refused, not waited on.
  descriptor fd(open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) error(name + ": cannot write (" + reason(errno) + ")");
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  write_all(fd.get(), bytes, name);
  if (fd.close_checked() != 0) error(name + ": cannot write (" + reason(errno) + ")");
}

void refuse_same_file(const std::string& output, const std::vector<std::string>& inputs) {
  if (output == "-") return;
  struct stat out {};
  if (stat(output.c_str(), &out) != 0) return;  // not there yet: no input can be it
  for (const std::string& input : inputs) {
    struct stat in {};
    if (input == "-" || stat(input.c_str(), &in) != 0) continue;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      std::string message = output;
      message += ": is the same file as the input ";
      message += input;
      message += "; writing it would destroy the input, so nothing was written";
      error(message);
    }
  }
}

}  // namespace veltrask::tool
