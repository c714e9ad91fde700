#include "common/content_hash.h"

#include <array>

#include "format/file_io.h"

namespace veltrask::tool {

void content_hash::add(std::string_view bytes) {
  for (const char byte : bytes) {
    value_ ^= static_cast<unsigned char>(byte);
    value_ *= 0x100000001b3ULL;
  }
}

std::string content_hash::text() const {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string hex(16, '0');
  std::uint64_t rest = value_;
  for (std::size_t i = hex.size(); i-- > 0; rest >>= 4U) hex[i] = digits[rest & 0xFU];
  return hex;
}

std::string hash_text(std::string_view bytes) {
  content_hash hash;
  hash.add(bytes);
  return hash.text();
}

std::optional<std::string> file_hash_text(const std::string& path) {
  const unique_fd in = open_regular_file(path);
  if (!in) return std::nullopt;
  content_hash hash;
  std::array<unsigned char, std::size_t{1} << 16U> buffer{};
  for (;;) {
    const ssize_t count = read_up_to(in.get(), buffer.data(), buffer.size());
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    hash.add(std::string_view(reinterpret_cast<const char*>(buffer.data()),
                              static_cast<std::size_t>(count)));
  }
  return hash.text();
}

}  // namespace veltrask::tool
