// File handling for the ten-best table: descriptors that close themselves, symbolic links followed
// by hand, whole reads and writes that report the system's reason, and a new file that is written
// while it has no name and is linked into its folder only once it is whole.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <string>

#include "file_io.h"

namespace veltrask {

// The system's text for an error number ("Permission denied").
std::string system_reason(int error_number);

// The folder a path is in ("a/b.hgh" -> "a", "b.hgh" -> ".", "/b.hgh" -> "/").
std::string folder_of(const std::string& path);

// The path that a chain of symbolic links starting at `path` ends at: `path` itself when it is
// no link. The end need not exist. False, with errno set, for a loop or a link too long to read.
bool follow_links(const std::string& path, std::string& end);

// Reads until `size` bytes or the end of the file; the count read, or -1 with errno set.
ssize_t read_up_to(int fd, unsigned char* buffer, std::size_t size);

// Writes every byte at `offset`; false with errno set when a write fails or stops short.
bool write_all_at(int fd, const std::string& bytes, off_t offset);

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

// A new file in a folder, written before it has a name where the file system allows it, so that
// a process killed while writing it leaves nothing behind. Where it must have a name from the
// start, that name is a free temp name beside the target, removed again unless renamed.
class new_file {
 public:
  new_file() = default;
  ~new_file();
  new_file(const new_file&) = delete;
  new_file& operator=(const new_file&) = delete;

  // Creates the file in the folder of `target` with `mode` (less the umask); false with errno.
  bool create(const std::string& target, mode_t mode);
  int fd() const { return fd_.get(); }

  // Gives the whole file the name `target`, which must not exist yet (EEXIST otherwise).
  bool link_as(const std::string& target);
  // Puts the whole file in the place of `target`, replacing what is there.
  bool rename_over(const std::string& target);

 private:
  bool give_temp_name();

  unique_fd fd_;
  std::string folder_;
  std::string base_;       // the target's last component, to derive temp names from
  std::string temp_name_;  // the file's name while it has one of its own, else empty
};

// Flushes a folder's entries to disk after a file in it was linked or renamed. Best effort: a
// folder that cannot be opened for this is left as it is.
void sync_folder(const std::string& folder);

// Removes the temp files that games killed outright (SIGKILL cannot be held off) left beside
// `target` between naming a new table and renaming it over the old one. Only for a caller that
// holds the lock on the current table, so that no other game is writing one of them.
void remove_stale_temp_files(const std::string& target);

}  // namespace veltrask
