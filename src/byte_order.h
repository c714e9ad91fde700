// Little-endian IEEE-754 floats, the byte order of every binary file the game reads or writes,
// whatever the host's own order.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace veltrask {

inline std::uint32_t get_u32_le(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
         (static_cast<std::uint32_t>(bytes[2]) << 16U) |
         (static_cast<std::uint32_t>(bytes[3]) << 24U);
}

inline float get_float_le(const unsigned char* bytes) {
  return std::bit_cast<float>(get_u32_le(bytes));
}

inline void put_u32_le(std::string& out, std::uint32_t value) {
  for (unsigned shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

inline void put_float_le(std::string& out, float value) {
  put_u32_le(out, std::bit_cast<std::uint32_t>(value));
}

}  // namespace veltrask
