// The format's hash of bytes (format/bytes_hash.h) as the tool names things by it: the folder name
// of a downloaded level's copy and the keys of the findings `levels` keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "format/bytes_hash.h"

namespace veltrask::tool {

class content_hash {
 public:
  // Adds `bytes` to what was hashed so far.
  void add(std::string_view bytes);
  std::uint64_t value() const { return value_; }
  // The value as 16 lower-case hex digits.
  std::string text() const;

 private:
  std::uint64_t value_ = bytes_hash_start;
};

// The hash of `bytes` as 16 hex digits.
std::string hash_text(std::string_view bytes);
// A hash's value as 16 lower-case hex digits.
std::string hash_text(std::uint64_t value);

// The hash of the regular file `path` as 16 hex digits, read a piece at a time; nothing when it
// cannot be read (a FIFO or a device is refused, never waited on).
std::optional<std::string> file_hash_text(const std::string& path);

}  // namespace veltrask::tool
