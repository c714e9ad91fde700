// Little-endian IEEE-754 floats, the byte order of every binary file the game reads or writes,
// whatever the host's own order.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace veltrask {

// The bits of a float and back, copied as bytes (the web build's C++ library has no
// std::bit_cast).
inline float float_from_bits(std::uint32_t bits) {
  static_assert(sizeof(float) == sizeof bits);
  float value = 0.0F;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

inline std::uint32_t bits_of_float(float value) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

inline std::uint32_t get_u32_le(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
         (static_cast<std::uint32_t>(bytes[2]) << 16U) |
         (static_cast<std::uint32_t>(bytes[3]) << 24U);
}

inline float get_float_le(const unsigned char* bytes) {
  return float_from_bits(get_u32_le(bytes));
}

inline void put_u32_le(std::string& out, std::uint32_t value) {
  for (unsigned shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((value >> shift) & 0xFFU));
  }
}

inline void put_float_le(std::string& out, float value) {
  put_u32_le(out, bits_of_float(value));
}

}  // namespace veltrask
