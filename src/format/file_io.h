// The one file layer of the game and its tool: owners of a FILE* and of a descriptor, signals held
// while a file is half written, symbolic links followed only where the kernel itself would follow
// them, whole reads within a size limit that never block on a FIFO, and files replaced whole or
// not at all through a temp file that only this program names.
//
// The ten-best table, the tool's outputs and `play`'s copies keep only their own rules on top.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
  unique_fd& operator=(unique_fd&& other) noexcept;
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now, reporting the error a delayed write may show only here (0 or -1 with errno).
  int close_checked();

 private:
  int fd_;
};

// The termination signals a player or a session manager sends (hang-up, interrupt, quit,
// terminate) held off while in scope, and delivered when it ends.
class held_signals {
 public:
  held_signals();
  ~held_signals();
  held_signals(const held_signals&) = delete;
  held_signals& operator=(const held_signals&) = delete;

 private:
  sigset_t previous_{};
};

// The system's text for an error number ("Permission denied").
std::string system_reason(int error_number);

// The folder a path is in ("a/b.hgh" -> "a", "b.hgh" -> ".", "/b.hgh" -> "/").
std::string folder_of(const std::string& path);

// --- reading -------------------------------------------------------------------------------

// Opens `path` for reading without blocking and tells what it is in `status`; the descriptor is
// left non-blocking, so that a FIFO or device never makes a read wait.
unique_fd open_for_reading(const std::string& path, struct stat& status);

// Opens `path` for reading without blocking and keeps it only when it is a regular file: a FIFO,
// socket, device or folder is refused (errno set), so that no read ever waits for a writer.
unique_fd open_regular_file(const std::string& path);

// Reads until `size` bytes or the end of the file; the count read, or -1 with errno set.
ssize_t read_up_to(int fd, unsigned char* buffer, std::size_t size);

// Appends what `fd` holds to `bytes` until its end or until `bytes` holds `most`: 1 when the
// input ended within them, 0 when more was left, -1 with errno set on a failed read.
int read_into(int fd, std::size_t most, std::string& bytes);

// Whether time `a` comes before time `b`, to the nanosecond (file times).
bool earlier(const timespec& a, const timespec& b);

// The bytes of the open file `fd` from where it stands, at most `limit` of them. `whole`: a file
// longer than `limit` is refused (errno EFBIG); otherwise only its first `limit` bytes are read.
// Nothing on a failed read, with errno set.
std::optional<std::string> read_open_file(int fd, std::size_t limit, bool whole);

// The bytes of the regular file `path`, at most `limit` of them. `whole`: a file longer than
// `limit` is refused; otherwise only its first `limit` bytes are read. Nothing on any failure.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t limit,
                                             bool whole);

// --- links ---------------------------------------------------------------------------------

// Why a link is not followed: it lies in a folder that is sticky and writable by all (such as
// /tmp) and belongs neither to this user nor to the folder's owner, which the kernel refuses to
// follow as well (fs.protected_symlinks).
inline constexpr const char* untrusted_link_reason =
    "it is a link that another user made in a shared folder";

// The path that a chain of symbolic links starting at `path` ends at: `path` itself when it is
// no link. The end need not exist. `through_link` tells whether any link was followed. False,
// with `why` set, for a loop, a link too long to read, or a link the kernel would not follow.
bool follow_links(const std::string& path, std::string& end, bool& through_link, std::string& why);

// A link that another user made, met on the way to a name the player gave.
struct foreign_link {
  std::string at;           // the link
  bool on_the_way = false;  // a folder link on the way to a name, not a link of the chain
};

// follow_links for a name the player gave: every link of the chain must be the player's own, and
// every folder link on the way to each name the player's or the system's (root's), so that no
// link another user planted carries a write elsewhere. False with `foreign` set at the first
// that is not; false with `why` set as follow_links says.
bool follow_own_links(const std::string& path, std::string& end, std::string& why,
                      std::optional<foreign_link>& foreign);

// A folder link on the way to `path` ("a" or "a/b" for "a/b/c") that neither this user nor the
// system (root) made, which would carry a write under that name into another folder.
std::optional<std::string> foreign_folder_link(const std::string& path);

// --- writing -------------------------------------------------------------------------------

// Writes every byte at `offset`; false with errno set when a write fails or stops short.
bool write_all_at(int fd, std::string_view bytes, off_t offset);
// Writes every byte at the descriptor's position (a pipe, a terminal, a device).
bool write_all(int fd, std::string_view bytes);

// The start of every temp file name this program makes: hidden, fixed and short, so that a temp
// name fits beside a target of the longest name there is, and no file of the player's is ever
// taken for one.
inline constexpr std::string_view temp_prefix = ".veltrask3d-new.";

// A new file in a folder, written before it has a name where the file system allows it, so that
// a process killed while writing it leaves nothing behind. Where it must have a name from the
// start, that name is a fresh temp name, removed again unless renamed. The file is locked
// (flock) while this owns it, which tells a clean-up that its writer still lives.
class new_file {
 public:
  new_file() = default;
  ~new_file();
  new_file(const new_file&) = delete;
  new_file& operator=(const new_file&) = delete;

  // Creates the file in `folder` with `mode` (less the umask); false with errno.
  bool create(const std::string& folder, mode_t mode);
  int fd() const { return fd_.get(); }

  // Gives the whole file the name `target` in its folder, which must not exist yet (EEXIST
  // otherwise).
  bool link_as(const std::string& target);
  // Puts the whole file in the place of `target`, replacing what is there (a link there is
  // replaced, not followed).
  bool rename_over(const std::string& target);

 private:
  bool give_temp_name();

  unique_fd fd_;
  std::string folder_;
  std::string temp_name_;  // the file's name while it has one of its own, else empty
};

// What a file replaced whole takes from what was there before, or from its source.
enum class keep {
  nothing,         // a new file's mode, `mode` less the umask
  owner_and_mode,  // the old file's owner, group and mode (`old`)
  source_time,     // the source's modification time, and its permission bits at most
};

struct replace_policy {
  keep what = keep::nothing;
  mode_t mode = 0666;                // nothing, source_time: the mode asked for, less the umask
  const struct stat* old = nullptr;  // owner_and_mode: the file replaced
  bool owner_optional = false;       // owner_and_mode: where the owner cannot be kept, the new
                                     // file is the user's own instead of a failure
  timespec time{};                   // source_time: the modification time given
};

// The step of a whole replacement that failed, and why.
struct replace_failure {
  enum step { none, create, owner, write, rename } at = none;
  int error_number = 0;
  // replace_name: what stands at the name that no output replaces ("a device"), refused before
  // anything was made (step `create`); nullptr otherwise.
  const char* what_there = nullptr;
  explicit operator bool() const { return at != none; }
};

// Writes `bytes` to a new file beside `target`, gives it what `policy` keeps, flushes it to disk
// and renames it over `target` (links at `target` are replaced, never followed), with the
// termination signals held throughout. On any failure nothing is left and `target` is as it was.
replace_failure replace_whole(const std::string& target, std::string_view bytes,
                              const replace_policy& policy);

// The bytes of a file made a piece at a time, so that an output many times its input's size is
// never held whole: each call points `piece` at the next piece, which stays valid until the next
// call, and returns false once there is none left.
using byte_pieces = std::function<bool(std::string_view& piece)>;
// replace_whole of the pieces, written as they come.
replace_failure replace_whole(const std::string& target, const byte_pieces& pieces,
                              const replace_policy& policy);

// What stands at an output's name that no output replaces, in words ("a device", "a folder",
// "a link to a device", "a link to a folder"), or nullptr where an output may go: nothing, a
// regular file, a FIFO or socket (replaced, never opened), or a link to anything else (the link
// is replaced, what it leads to left alone). A link to a device is how a player switches an
// output off (/dev/null), so it is left as it is rather than replaced. `regular` is set, and
// `old` filled in, when a regular file is there.
const char* irregular_output(const std::string& target, bool& regular, struct stat& old);

// An output written by its name: what stands at `target` is replaced, never written through, so
// that a link there (one that came in an archive, or that another user planted) is replaced and
// the file it leads to left as it was. Refused (step `create`, `what_there` set) where
// `irregular_output` says so, before anything is opened. A temp file that a killed writer left in
// the folder goes first. With `keep::owner_and_mode` (and no `old`), a regular file there gives
// its owner and mode; anything else, the new file gets `policy.mode` less the umask.
replace_failure replace_name(const std::string& target, const byte_pieces& pieces,
                             const replace_policy& policy);
replace_failure replace_name(const std::string& target, std::string_view bytes,
                             const replace_policy& policy);

// Writes a first file `target` whole: a new file named only once whole. On file systems that have
// neither unnamed files nor hard links (FAT, exFAT), the file is made with O_CREAT|O_EXCL, locked
// (flock) before it is written, and removed again if writing it fails. A failure to name it with
// EEXIST: `target` exists already (another writer made it first).
replace_failure create_whole(const std::string& target, std::string_view bytes, mode_t mode);

// Flushes a folder's entries to disk after a file in it was linked or renamed. Best effort: a
// folder that cannot be opened for this is left as it is.
void sync_folder(const std::string& folder);

// The time this process started, for the clean-up: a temp file older than it is no file that
// this process is writing.
timespec process_start_time();

// Removes the temp files that writers killed outright (SIGKILL cannot be held off) left in
// `folder`: only names of this program's prefix, regular files (never through a link) that this
// user owns, last changed before `before`, and that no live writer holds locked.
void remove_stale_temp_files(const std::string& folder, const timespec& before);

}  // namespace veltrask
