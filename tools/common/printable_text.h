// Names from files (a texture's, a table entry's, a file's own) as the tool prints them: a name
// is data, and a byte such as ESC would otherwise reach the terminal as a command to it.
#pragma once

#include <string>
#include <string_view>

namespace veltrask::tool {

// `name` with every byte that is not printable ASCII, and the backslash itself, shown as \xNN
// (two upper-case hex digits), so that the text printed tells the bytes apart unambiguously.
inline std::string printable(std::string_view name) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  text.reserve(name.size());
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E || c == '\\') {
      text += "\\x";
      text += digits[byte >> 4U];
      text += digits[byte & 0x0FU];
    } else {
      text += c;
    }
  }
  return text;
}

// A whole message for the terminal, made of the tool's own words and names that `printable`
// may already have escaped: its control bytes (but line ends) shown as \xNN, so that a name that
// reached it raw still cannot command the terminal; printable text, backslashes included, stays.
inline std::string terminal_safe(std::string_view message) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  std::string text;
  text.reserve(message.size());
  for (const char c : message) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
      text += "\\x";
      text += digits[byte >> 4U];
      text += digits[byte & 0x0FU];
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace veltrask::tool
