// A 64-bit hash of bytes (FNV-1a), for telling files apart by their content: the level a replay
// was flown on, a downloaded level's folder, the findings `levels` keeps. It finds changes, not
// forgeries: nothing it keys is trusted beyond the player's own files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrask {

inline constexpr std::uint64_t bytes_hash_start = 0xcbf29ce484222325ULL;

// The hash of `bytes`; bytes read in pieces hash each piece on from the hash of those before it.
std::uint64_t bytes_hash(std::string_view bytes, std::uint64_t hash = bytes_hash_start);

// The hash of the regular file `path`, read a piece at a time; none when it cannot be read (a
// FIFO or a device is refused, never waited on).
std::optional<std::uint64_t> file_bytes_hash(const std::string& path);

}  // namespace veltrask
