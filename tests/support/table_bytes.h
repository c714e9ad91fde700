// Ten-best tables written out byte by byte, independently of the game's own table code: each
// record a name NUL-filled to 20 bytes, then the score as a little-endian float.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace veltrask::testing {

struct table_entry_text {
  std::string name;
  float score;
};

inline std::string record_bytes(const std::string& name, float score) {
  std::string bytes = name;
  bytes.resize(20, '\0');
  const auto bits = std::bit_cast<std::uint32_t>(score);
  for (unsigned shift = 0; shift < 32; shift += 8) {
    bytes.push_back(static_cast<char>((bits >> shift) & 0xFFU));
  }
  return bytes;
}

inline std::string table_bytes(const std::vector<table_entry_text>& entries) {
  std::string bytes;
  for (const table_entry_text& entry : entries) bytes += record_bytes(entry.name, entry.score);
  return bytes;
}

// `count` filler records of a new table: "Dravenkol" with score 0.
inline std::string filler_bytes(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += record_bytes("Dravenkol", 0);
  return bytes;
}

}  // namespace veltrask::testing
