// What a file looks like, from its first bytes, so that a command given the wrong kind of file
// can say what it was given and what it expected instead of a reader's puzzled message.
#pragma once

#include <string>
#include <string_view>

namespace veltrask::tool {

enum class file_kind {
  unknown,
  empty,
  level,         // starts with the level file's signature
  level_source,  // text with a [course] or [[box]] table
  text,
  png,
  jpeg,
  other_picture,  // GIF, BMP and the other pictures stb reads
  table,          // 240 bytes of ten NUL-ended names and scores
  texture,        // 196,608 bytes of raw RGB with no other signs
};

// Refuses an input that is plainly one of the other kinds the tool knows, naming what it looks
// like, what `command` expected and which command takes it. Unknown bytes pass: the reader's own
// message says best what is wrong with them.
void refuse_other_kind(std::string_view bytes, file_kind expected, const std::string& name,
                       const std::string& command);

}  // namespace veltrask::tool
