#include "format/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace veltrask {

namespace {

constexpr int link_hops = 40;  // as many links as the kernel follows itself
constexpr int temp_name_tries = 100;
constexpr std::size_t temp_suffix_size = 6;

timespec clock_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

// Taken when the program starts, before any file of this process can exist.
const timespec started = clock_now();

// Six letters or digits that no other temp name of this or another process is likely to share.
std::string temp_suffix() {
  static std::minstd_rand generator(static_cast<std::minstd_rand::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ (getpid() << 16)));
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(temp_suffix_size, ' ');
  for (char& c : suffix) c = letters[generator() % (sizeof letters - 1)];
  return suffix;
}

bool is_temp_name(std::string_view name) {
  if (name.size() != temp_prefix.size() + temp_suffix_size ||
      name.compare(0, temp_prefix.size(), temp_prefix) != 0) {
    return false;
  }
  for (std::size_t i = temp_prefix.size(); i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

std::string join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// File systems without unnamed files (O_TMPFILE) answer with one of these.
bool unnamed_files_unsupported(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// File systems without hard links (FAT, exFAT) refuse link() with one of these.
bool hard_links_unsupported(int error_number) {
#ifdef __EMSCRIPTEN__
  // A browser's file systems have no hard links at all; Emscripten answers link() with EMLINK.
  if (error_number == EMLINK) return true;
#endif
  return error_number == EPERM || error_number == EOPNOTSUPP;
}

// The first file `target`, made with O_CREAT|O_EXCL where nothing better is to be had, locked
// before a byte is written so that a reader who locks it waits for it whole.
replace_failure create_exclusive(const std::string& target, std::string_view bytes, mode_t mode) {
  using step = replace_failure::step;
  const unique_fd fd(
      open(target.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return {errno == EEXIST ? step::rename : step::create, errno};
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Another writer opened and locked it in the moment since it was made: it is theirs now.
    return {step::rename, EEXIST};
  }
  if (!write_all_at(fd.get(), bytes, 0) || fsync(fd.get()) != 0) {
    const int failure = errno;
    unlink(target.c_str());
    return {step::write, failure};
  }
  return {};
}

}  // namespace

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

unique_fd::~unique_fd() {
  if (fd_ >= 0) close(fd_);
}

unique_fd& unique_fd::operator=(unique_fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int unique_fd::close_checked() {
  const int result = close(fd_);
  fd_ = -1;
  return result;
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

std::string system_reason(int error_number) {
  return std::strerror(error_number);
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// --- reading -------------------------------------------------------------------------------

unique_fd open_for_reading(const std::string& path, struct stat& status) {
  unique_fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd && fstat(fd.get(), &status) != 0) return unique_fd();
  return fd;
}

unique_fd open_regular_file(const std::string& path) {
  struct stat info {};
  unique_fd fd = open_for_reading(path, info);
  if (!fd) return fd;
  if (!S_ISREG(info.st_mode)) {
    errno = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return unique_fd();
  }
  // A regular file never blocks; reads go on in the ordinary mode.
  const int flags = fcntl(fd.get(), F_GETFL);
  if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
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

int read_into(int fd, std::size_t most, std::string& bytes) {
  // Through a buffer of its own rather than into the string grown and zero-filled ahead of each
  // read: a level of hundreds of megabytes is copied once, not cleared and copied.
  std::array<char, 64 * 1024> chunk;
  for (;;) {
    const std::size_t want = std::min(chunk.size(), most - std::min(most, bytes.size()));
    if (want == 0) return 0;
    const ssize_t got = read(fd, chunk.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (got == 0) return 1;
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  }
}

std::optional<std::string> read_open_file(int fd, std::size_t limit, bool whole) {
  std::string bytes;
  // Room for the whole file at once, so that a large one is not copied as the string grows.
  struct stat status {};
  if (fstat(fd, &status) == 0 && status.st_size > 0) {
    bytes.reserve(std::min(static_cast<std::size_t>(status.st_size), limit) + 1);
  }
  // One byte past the limit tells a longer file from one of exactly `limit` bytes.
  const int ended = read_into(fd, whole ? limit + 1 : limit, bytes);
  if (ended < 0) return std::nullopt;
  if (whole && bytes.size() > limit) {
    errno = EFBIG;
    return std::nullopt;
  }
  return bytes;
}

std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit,
                                             bool whole) {
  const unique_fd fd = open_regular_file(path);
  if (!fd) return std::nullopt;
  return read_open_file(fd.get(), limit, whole);
}

// --- links ---------------------------------------------------------------------------------

namespace {

bool link_trusted(const std::string& link, const struct stat& status) {
  struct stat folder {};
  if (stat(folder_of(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || status.st_uid == geteuid() || status.st_uid == folder.st_uid;
}

}  // namespace

std::optional<std::string> foreign_folder_link(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    struct stat status {};
    if (lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode) &&
        status.st_uid != geteuid() && status.st_uid != 0) {
      return folder;
    }
  }
  return std::nullopt;
}

namespace {

// Follows the chain of links at `path`; with `foreign`, only the links follow_own_links takes.
bool walk_links(const std::string& path, std::string& end, bool& through_link, std::string& why,
                std::optional<foreign_link>* foreign) {
  end = path;
  through_link = false;
  for (int hop = 0; hop < link_hops; ++hop) {
    if (foreign != nullptr) {
      if (std::optional<std::string> folder = foreign_folder_link(end)) {
        *foreign = foreign_link{*folder, true};
        return false;
      }
    }
    struct stat status {};
    // Nothing there yet, or no link: this is the end. Any other failure shows again, with its
    // reason, when the end is opened.
    if (lstat(end.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    if (foreign != nullptr && status.st_uid != geteuid()) {
      *foreign = foreign_link{end, false};
      return false;
    }
    if (!link_trusted(end, status)) {
      why = untrusted_link_reason;
      return false;
    }
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(end.c_str(), target.data(), target.size());
    if (length < 0) return true;
    if (static_cast<std::size_t>(length) == target.size()) {
      why = system_reason(ENAMETOOLONG);
      return false;
    }
    const std::string text(target.data(), static_cast<std::size_t>(length));
    // A relative target counts from the folder the link is in.
    end = text.front() == '/' || end.find('/') == std::string::npos ? text
                                                                    : join(folder_of(end), text);
    through_link = true;
  }
  why = system_reason(ELOOP);
  return false;
}

}  // namespace

bool follow_links(const std::string& path, std::string& end, bool& through_link, std::string& why) {
  return walk_links(path, end, through_link, why, nullptr);
}

bool follow_own_links(const std::string& path, std::string& end, std::string& why,
                      std::optional<foreign_link>& foreign) {
  bool through_link = false;
  return walk_links(path, end, through_link, why, &foreign);
}

// --- writing -------------------------------------------------------------------------------

bool write_all_at(int fd, std::string_view bytes, off_t offset) {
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

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return false;
    if (put == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

new_file::~new_file() {
  if (!temp_name_.empty()) unlink(temp_name_.c_str());
}

bool new_file::create(const std::string& folder, mode_t mode) {
  folder_ = folder;
  fd_ = unique_fd(open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (fd_.valid()) {
    flock(fd_.get(), LOCK_EX | LOCK_NB);  // a file no one else can reach yet
    return true;
  }
  if (!unnamed_files_unsupported(errno)) return false;
  // File systems without unnamed files: a temp name from the start.
  for (int tries = 0; tries < temp_name_tries; ++tries) {
    std::string name = join(folder_, std::string(temp_prefix) + temp_suffix());
    fd_ = unique_fd(open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode));
    if (fd_.valid()) {
      temp_name_ = std::move(name);
      flock(fd_.get(), LOCK_EX | LOCK_NB);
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
    std::string name = join(folder_, std::string(temp_prefix) + temp_suffix());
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

namespace {

// replace_whole with the file's bytes from `write_bytes`, which writes them to the new file's
// descriptor: false with errno when a write fails.
replace_failure replace_written(const std::string& target,
                                const std::function<bool(int fd)>& write_bytes,
                                const replace_policy& policy) {
  using step = replace_failure::step;
  const held_signals held;  // a temp name, while the file has one, is removed again
  new_file file;
  const mode_t first_mode = policy.what == keep::owner_and_mode ? 0600 : policy.mode;
  if (!file.create(folder_of(target), first_mode)) return {step::create, errno};
  const int fd = file.fd();
  if (policy.what == keep::owner_and_mode) {
    const struct stat& old = *policy.old;
    // Only where they differ: some file systems (FAT through FUSE) have no chown or chmod.
    struct stat made {};
    if (fstat(fd, &made) != 0) return {step::write, errno};
    const bool same_owner = made.st_uid == old.st_uid && made.st_gid == old.st_gid;
    if (!same_owner && fchown(fd, old.st_uid, old.st_gid) != 0 && !policy.owner_optional) {
      return {step::owner, errno};
    }
    const bool same_mode = (made.st_mode & 07777) == (old.st_mode & 07777);
    if (!same_mode && fchmod(fd, old.st_mode & 07777) != 0) return {step::write, errno};
  }
  if (!write_bytes(fd)) return {step::write, errno};
  if (policy.what == keep::source_time) {
    const std::array<timespec, 2> times = {policy.time, policy.time};
    if (futimens(fd, times.data()) != 0) return {step::write, errno};
  }
  if (fsync(fd) != 0) return {step::write, errno};
  if (!file.rename_over(target)) return {step::rename, errno};
  sync_folder(folder_of(target));
  return {};
}

}  // namespace

replace_failure replace_whole(const std::string& target, std::string_view bytes,
                              const replace_policy& policy) {
  return replace_written(
      target, [bytes](int fd) { return write_all_at(fd, bytes, 0); }, policy);
}

replace_failure replace_whole(const std::string& target, const byte_pieces& pieces,
                              const replace_policy& policy) {
  const auto write_pieces = [&pieces](int fd) {
    off_t written = 0;
    std::string_view piece;
    while (pieces(piece)) {
      if (!write_all_at(fd, piece, written)) return false;
      written += static_cast<off_t>(piece.size());
    }
    return true;
  };
  return replace_written(target, write_pieces, policy);
}

const char* irregular_output(const std::string& target, bool& regular, struct stat& old) {
  regular = false;
  if (lstat(target.c_str(), &old) != 0) return nullptr;  // nothing there: a new name
  if (S_ISREG(old.st_mode)) {
    regular = true;
    return nullptr;
  }
  if (S_ISDIR(old.st_mode)) return "a folder";
  if (S_ISCHR(old.st_mode) || S_ISBLK(old.st_mode)) return "a device";
  // A FIFO or socket is replaced like a link: renaming over it opens nothing.
  if (!S_ISLNK(old.st_mode)) return nullptr;
  // Looked through only to see what it leads to; nothing is opened.
  struct stat end {};
  if (stat(target.c_str(), &end) != 0) return nullptr;
  if (S_ISCHR(end.st_mode) || S_ISBLK(end.st_mode)) return "a link to a device";
  if (S_ISDIR(end.st_mode)) return "a link to a folder";
  return nullptr;
}

replace_failure replace_name(const std::string& target, const byte_pieces& pieces,
                             const replace_policy& policy) {
  bool regular = false;
  struct stat old {};
  if (const char* what = irregular_output(target, regular, old)) {
    replace_failure refused{replace_failure::create, EINVAL};
    refused.what_there = what;
    return refused;
  }
  remove_stale_temp_files(folder_of(target), process_start_time());
  replace_policy used = policy;
  if (used.what == keep::owner_and_mode && used.old == nullptr) {
    if (regular) {
      used.old = &old;
    } else {
      used.what = keep::nothing;
    }
  }
  return replace_whole(target, pieces, used);
}

replace_failure replace_name(const std::string& target, std::string_view bytes,
                             const replace_policy& policy) {
  bool given = false;
  return replace_name(
      target,
      [&given, bytes](std::string_view& piece) {
        piece = bytes;
        return !std::exchange(given, true);
      },
      policy);
}

replace_failure create_whole(const std::string& target, std::string_view bytes, mode_t mode) {
  using step = replace_failure::step;
  const held_signals held;
  new_file file;
  if (!file.create(folder_of(target), mode)) return {step::create, errno};
  if (!write_all_at(file.fd(), bytes, 0) || fsync(file.fd()) != 0) return {step::write, errno};
  if (!file.link_as(target)) {
    if (!hard_links_unsupported(errno)) return {step::rename, errno};
    // Neither unnamed files nor hard links: the file is made under its own name at once.
    if (const replace_failure made = create_exclusive(target, bytes, mode)) return made;
  }
  sync_folder(folder_of(target));
  return {};
}

void sync_folder(const std::string& folder) {
  const unique_fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.valid()) fsync(fd.get());
}

timespec process_start_time() {
  return started;
}

void remove_stale_temp_files(const std::string& folder, const timespec& before) {
  const unique_fd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return;
  const int listing = dup(dir.get());
  if (listing < 0) return;
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(fdopendir(listing), closedir);
  if (!entries) {
    close(listing);
    return;
  }
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(entries.get())) {
    if (is_temp_name(entry->d_name)) candidates.emplace_back(entry->d_name);
  }
  for (const std::string& name : candidates) {
    // Never through a link, never a FIFO that would block the open.
    const unique_fd fd(
        openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd || fstat(fd.get(), &status) != 0) continue;
    if (!S_ISREG(status.st_mode) || status.st_uid != geteuid() ||
        !earlier(status.st_mtim, before)) {
      continue;
    }
    // A writer that lives holds its file locked.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    if (fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == status.st_dev && named.st_ino == status.st_ino) {
      unlinkat(dir.get(), name.c_str(), 0);
    }
  }
}

}  // namespace veltrask
