#include "table_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace veltrask {

namespace {

constexpr std::size_t longest_name = 255;  // bytes in one path component (NAME_MAX)
constexpr int link_hops = 40;              // as many links as the kernel follows itself
constexpr int temp_name_tries = 100;

constexpr std::size_t temp_suffix_size = 6;

// Six letters or digits that no other temp name of this or another process is likely to share.
std::string temp_suffix() {
  static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (getpid() << 16)));
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(temp_suffix_size, ' ');
  for (char& c : suffix) c = letters[generator() % (sizeof letters - 1)];
  return suffix;
}

// The part of a temp name before its suffix: the target's name, cut so that the whole fits in one
// path component, and a dot.
std::string temp_prefix(const std::string& base) {
  return base.substr(0, longest_name - temp_suffix_size - 1) + ".";
}

bool is_temp_name_of(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + temp_suffix_size ||
      name.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

std::string system_reason(int error_number) {
  return std::strerror(error_number);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool follow_links(const std::string& path, std::string& end) {
  end = path;
  for (int hop = 0; hop < link_hops; ++hop) {
    char target[PATH_MAX];
    const ssize_t length = readlink(end.c_str(), target, sizeof target);
    if (length < 0) {
      // Not a link (EINVAL), or nothing there yet (ENOENT): this is the end. Any other failure
      // shows again, with its reason, when the end is opened.
      return true;
    }
    if (static_cast<std::size_t>(length) == sizeof target) {
      errno = ENAMETOOLONG;
      return false;
    }
    const std::string text(target, static_cast<std::size_t>(length));
    // A relative target counts from the folder the link is in.
    end = text.front() == '/' || end.find('/') == std::string::npos ? text
                                                                    : join(folder_of(end), text);
  }
  errno = ELOOP;
  return false;
}

ssize_t read_up_to(int fd, unsigned char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool write_all_at(int fd, const std::string& bytes, off_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put =
        pwrite(fd, bytes.data() + done, bytes.size() - done, offset + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(put);
  }
  return true;
}

held_signals::held_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, signal);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

held_signals::~held_signals() {
  sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

new_file::~new_file() {
  if (!temp_name_.empty()) unlink(temp_name_.c_str());
}

bool new_file::create(const std::string& target, mode_t mode) {
  folder_ = folder_of(target);
  base_ = last_component(target);
  fd_ = unique_fd(open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (fd_.valid()) return true;
  // File systems without unnamed files: a temp name from the start.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  for (int tries = 0; tries < temp_name_tries; ++tries) {
    std::string name = join(folder_, temp_prefix(base_) + temp_suffix());
    fd_ = unique_fd(open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode));
    if (fd_.valid()) {
      temp_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool new_file::link_as(const std::string& target) {
  if (!temp_name_.empty()) {
    if (link(temp_name_.c_str(), target.c_str()) != 0) return false;
    unlink(temp_name_.c_str());
    temp_name_.clear();
    return true;
  }
  // An unnamed file is linked through its descriptor: directly where the process may, else
  // through /proc, which needs no privilege.
  if (linkat(fd_.get(), "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH) == 0) return true;
  if (errno == EEXIST) return false;
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd_.get());
  return linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool new_file::give_temp_name() {
  for (int tries = 0; tries < temp_name_tries; ++tries) {
    // Cut long names so that the temp name still fits in one path component.
    std::string name = join(folder_, temp_prefix(base_) + temp_suffix());
    if (link_as(name)) {
      temp_name_ = std::move(name);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool new_file::rename_over(const std::string& target) {
  if (temp_name_.empty() && !give_temp_name()) return false;
  if (std::rename(temp_name_.c_str(), target.c_str()) != 0) return false;
  temp_name_.clear();
  return true;
}

void remove_stale_temp_files(const std::string& target) {
  const std::string folder = folder_of(target);
  const std::string prefix = temp_prefix(last_component(target));
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.c_str()), closedir);
  if (!entries) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(entries.get())) {
    if (is_temp_name_of(entry->d_name, prefix)) stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) unlink(join(folder, name).c_str());
}

void sync_folder(const std::string& folder) {
  const unique_fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

}  // namespace veltrask
