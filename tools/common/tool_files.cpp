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
  if (const std::optional<std::string> folder = foreign_folder_link(path)) {
    error(name + ": not written: " + printable(*folder) +
          " on its way is a link that another user made; the files it leads to were left as "
          "they were");
  }
  // A file the user may not write is protected on purpose: renaming over it would get round
  // that.
  struct stat old {};
  const bool there = lstat(path.c_str(), &old) == 0;
  if (there && S_ISREG(old.st_mode) && access(path.c_str(), W_OK) != 0) {
    error(name + ": cannot write (" + reason(errno) + "); the file was left as it was");
  }
  // A FIFO or socket at the name is the player's way of sending the output somewhere: the tool
  // does that only through standard output, and never replaces one.
  if (there && (S_ISFIFO(old.st_mode) || S_ISSOCK(old.st_mode))) {
    error(name + ": is " + irregular_type(old.st_mode) +
          ", not a file the tool writes; to send the output there, give '-o -' and redirect "
          "standard output");
  }
  // The name is replaced, a link there with it: whatever a link leads to is left as it was,
  // whoever made the link (tar makes the player the owner of every link it unpacks). A FIFO or a
  // device is never opened: a FIFO another user made could hold the tool for good, or hand them
  // the output. Standard output goes wherever the player sends it.
  replace_policy policy;
  policy.what = keep::owner_and_mode;  // where the tool may (as root); else the user's own
  policy.owner_optional = true;
  const replace_failure failure = replace_name(path, pieces, policy);
  if (failure.what_there != nullptr) {
    if (std::string_view(failure.what_there) == "a folder") {
      error(name + ": is a folder; name a file to write");
    }
    error(name + ": is " + failure.what_there +
          ", not a file the tool writes; to send the output there, give '-o -' and redirect "
          "standard output");
  }
  if (failure.at == replace_failure::rename && S_ISLNK(old.st_mode) && old.st_uid != geteuid()) {
    error(name +
          ": not written: it is a link that another user made, in a folder where only they "
          "may replace it; the file it leads to was left as it was");
  }
  if (failure) error(name + ": cannot write (" + reason(failure.error_number) + ")");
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
