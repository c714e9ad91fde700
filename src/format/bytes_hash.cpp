/*
 * Hashes bytes in memory or a whole file, the file piece by piece with each result passed on as
 * the next start, so piece sizes do not change the hash.
 */
#include "format/bytes_hash.h"

#include <vector>

#include "format/file_io.h"

namespace veltrask {

std::uint64_t bytes_hash(std::string_view bytes, std::uint64_t hash) {
  for (const char byte : bytes) {
    // Through unsigned char, since a negative char would sign-extend and flip the upper bits too.
    hash ^= static_cast<unsigned char>(byte);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

std::optional<std::uint64_t> file_bytes_hash(const std::string& path) {
  const unique_fd in = open_regular_file(path);
  if (!in) return std::nullopt;
  std::uint64_t hash = bytes_hash_start;
  std::vector<unsigned char> piece(std::size_t{1} << 16U);
  for (;;) {
    const ssize_t got = read_up_to(in.get(), piece.data(), piece.size());
    if (got < 0) return std::nullopt;
    if (got == 0) return hash;
    hash = bytes_hash({reinterpret_cast<const char*>(piece.data()), static_cast<std::size_t>(got)},
                      hash);
  }
}

}  // namespace veltrask
