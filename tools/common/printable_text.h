// Names from files (a texture's, a table entry's, a file's own) as the tool prints them: a name
// is data, and a byte such as ESC would otherwise reach the terminal as a command to it.
#pragma once

#include <string>
#include <string_view>

namespace veltrask::tool {

// `text` with each byte that `shown_as_hex` picks written as \xNN (two upper-case hex digits).
template <typename Picks>
std::string with_hex_bytes(std::string_view text, Picks shown_as_hex) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (shown_as_hex(byte)) {
      shown += "\\x";
      shown += digits[byte >> 4U];
      shown += digits[byte & 0x0FU];
    } else {
      shown += c;
    }
  }
  return shown;
}

// `name` with every byte that is not printable ASCII, and the backslash itself, shown as \xNN,
// so that the text printed tells the bytes apart unambiguously.
inline std::string printable(std::string_view name) {
  return with_hex_bytes(
      name, [](unsigned char byte) { return byte < 0x20 || byte > 0x7E || byte == '\\'; });
}

// A whole message for the terminal, made of the tool's own words and names that `printable`
// may already have escaped: its control bytes (but line ends) shown as \xNN, so that a name that
// reached it raw still cannot command the terminal; printable text, backslashes included, stays.
inline std::string terminal_safe(std::string_view message) {
  return with_hex_bytes(
      message, [](unsigned char byte) { return (byte < 0x20 && byte != '\n') || byte == 0x7F; });
}

}  // namespace veltrask::tool
