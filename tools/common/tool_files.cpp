#include "common/tool_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/printable_text.h"
#include "core/error.h"
#include "format/file_io.h"

namespace veltrask::tool {

namespace {

std::string reason(int code) {
  return system_reason(code);
}

std::string size_text(std::size_t bytes) {
  if (bytes >= mebibyte && bytes % mebibyte == 0) return std::to_string(bytes / mebibyte) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// What a file that is not a regular file is, in words, or nullptr for a regular file: only a
// regular file is read (or written) as a file; anything else would wait, never end or change.
const char* irregular_type(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

// Reads from `fd` until its end or until `most` bytes; true when the input ended within them.
bool read_checked(int fd, const std::string& name, std::size_t most, std::string& bytes) {
  const int ended = read_into(fd, most, bytes);
  if (ended >= 0) return ended == 1;
  if (errno == EAGAIN || errno == EWOULDBLOCK) {
    error(name + ": has no data without waiting for it; the tool reads only files");
  }
  error(name + ": cannot read (" + reason(errno) + ")");
}

// The input, refused as the header says; reads at most `most` bytes and tells whether it ended.
std::string read_some(const std::string& path, const input_kind& kind, std::size_t most,
                      bool& ended) {
  const std::string name = input_name(path);
  std::string bytes;
  if (path == "-") {
    // Standard input is what the user gave on purpose, a pipe most of all: waiting for it is
    // what they asked for.
    ended = read_checked(STDIN_FILENO, name, most, bytes);
    return bytes;
  }
  struct stat about {};
  const unique_fd fd = open_for_reading(path, about);
  if (!fd) error(name + ": " + kind.cannot_open + " (" + reason(errno) + ")");
  if (const char* type = irregular_type(about.st_mode)) {
    error(name + ": is " + type + ", not " + kind.what +
          (S_ISDIR(about.st_mode) ? "" : "; give its contents on standard input ('-') instead"));
  }
  ended = read_checked(fd.get(), name, most, bytes);
  return bytes;
}

// Writes a regular file whole or not at all, keeping the old file's owner (where the tool may,
// as root) and mode; a temp file that a killed tool left in that folder goes first.
void replace_file(const std::string& target, const byte_pieces& pieces, const std::string& name,
                  const struct stat* old) {
  remove_stale_temp_files(folder_of(target), process_start_time());
  replace_policy policy;
  if (old != nullptr) {
    policy.what = keep::owner_and_mode;
    policy.old = old;
    policy.owner_optional = true;  // elsewhere the file becomes the user's own
  }
  if (const replace_failure failure = replace_whole(target, pieces, policy)) {
    error(name + ": cannot write (" + reason(failure.error_number) + ")");
  }
}

}  // namespace

std::string input_name(const std::string& path) {
  return path == "-" ? "standard input" : printable(path);
}

namespace {

std::string output_name(const std::string& path) {
  return path == "-" ? "standard output" : printable(path);
}

}  // namespace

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
  bool given = false;
  write_output(path, [&given, bytes](std::string_view& piece) {
    piece = bytes;
    return !std::exchange(given, true);
  });
}

void write_output(const std::string& path, const byte_pieces& pieces) {
  const std::string name = output_name(path);
  if (path == "-") {
    std::string_view piece;
    while (pieces(piece)) {
      if (!write_all(STDOUT_FILENO, piece)) error(name + ": cannot write (" + reason(errno) + ")");
    }
    return;
  }
  // A link is followed only when the player made it (a folder link on the way the player or the
  // system), and only where the kernel would follow it too.
  std::string target;
  std::string why;
  std::optional<foreign_link> foreign;
  if (!follow_own_links(path, target, why, foreign)) {
    if (foreign && foreign->on_the_way) {
      error(name + ": not written: " + printable(foreign->at) +
            " on its way is a link that another user made; the files it leads to were left as "
            "they were");
    }
    if (foreign) {
      error(name + ": not written: " + (foreign->at == path ? "it" : printable(foreign->at)) +
            " is a link that another user made, and the tool writes through your own links only; "
            "the file it leads to was left as it was");
    }
    error(name + ": not written: " + why + "; the file it leads to was left as it was");
  }
  struct stat old {};
  if (lstat(target.c_str(), &old) != 0) {
    if (errno != ENOENT) error(name + ": cannot write (" + reason(errno) + ")");
    replace_file(target, pieces, name, nullptr);
    return;
  }
  if (S_ISDIR(old.st_mode)) error(name + ": is a folder; name a file to write");
  if (S_ISLNK(old.st_mode)) error(name + ": cannot write (" + reason(ELOOP) + ")");
  // A FIFO or a device is never opened: a FIFO another user made could hold the tool for good,
  // or hand them the output. Standard output goes wherever the player sends it.
  if (const char* type = irregular_type(old.st_mode)) {
    error(name + ": is " + type +
          ", not a file the tool writes; to send the output there, give '-o -' and redirect "
          "standard output");
  }
  // A file the user may not write is protected on purpose: renaming over it would get round
  // that.
  if (access(target.c_str(), W_OK) != 0) {
    error(name + ": cannot write (" + reason(errno) + "); the file was left as it was");
  }
  replace_file(target, pieces, name, &old);
}

void refuse_same_file(const std::string& output, const std::vector<std::string>& inputs) {
  if (output == "-") return;
  struct stat out {};
  if (stat(output.c_str(), &out) != 0) return;  // not there yet: no input can be it
  for (const std::string& input : inputs) {
    struct stat in {};
    if (input == "-" || stat(input.c_str(), &in) != 0) continue;
    if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
      std::string message = printable(output);
      message += ": is the same file as the input ";
      message += printable(input);
      message += "; writing it would destroy the input, so nothing was written";
      error(message);
    }
  }
}

}  // namespace veltrask::tool
