// A 64-bit hash of bytes (FNV-1a), for telling files apart by their content: the folder name of a
// downloaded level's copy and the keys of the findings `levels` keeps. It finds changes, not
// forgeries: nothing that a hash keys is trusted beyond the player's own files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrask::tool {

class content_hash {
 public:
  // Adds `bytes` to what was hashed so far.
  void add(std::string_view bytes);
  std::uint64_t value() const { return value_; }
  // The value as 16 lower-case hex digits.
  std::string text() const;

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ULL;
};

// The hash of `bytes` as 16 hex digits.
std::string hash_text(std::string_view bytes);

// The hash of the regular file `path` as 16 hex digits, read a piece at a time; nothing when it
// cannot be read (a FIFO or a device is refused, never waited on).
std::optional<std::string> file_hash_text(const std::string& path);

}  // namespace veltrask::tool
