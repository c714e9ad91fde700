/*
 * Turns bytes, a running hash or a whole file into the same fixed-width hex text, the string form
 * other code can name things by.
 */
#include "common/content_hash.h"

#include "format/bytes_hash.h"

namespace veltrask::tool {

void content_hash::add(std::string_view bytes) {
  // The value so far seeds the next call, so the order of the pieces counts.
  value_ = bytes_hash(bytes, value_);
}

std::string content_hash::text() const {
  return hash_text(value_);
}

std::string hash_text(std::string_view bytes) {
  return hash_text(bytes_hash(bytes));
}

std::string hash_text(std::uint64_t value) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex(16, '0');
  // Fills from the last digit backwards, so leading zeros stay: 0x2F gives fourteen zeros, then
  // "2f".
  for (std::size_t i = hex.size(); i-- > 0; value >>= 4U) hex[i] = digits[value & 0xFU];
  return hex;
}

std::optional<std::string> file_hash_text(const std::string& path) {
  const std::optional<std::uint64_t> hash = file_bytes_hash(path);
  if (!hash) return std::nullopt;
  return hash_text(*hash);
}

}  // namespace veltrask::tool
