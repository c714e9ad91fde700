// The files the level tool reads and writes, as a command-line tool treats them: "-" names
// standard input or standard output, an input never makes the tool wait (a FIFO is refused) nor
// grow without end (each kind has a size limit), and an output is written whole or not at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "format/file_io.h"
#include "format/level_format.h"

namespace veltrask::tool {

// What the tool expects of one input: its kind in words, for messages, and a size limit far
// above any real file of that kind.
struct input_kind {
  const char* what;         // "a level file"
  std::size_t limit;        // bytes
  const char* cannot_open;  // the message when the file cannot be opened
};

inline constexpr std::size_t mebibyte = std::size_t{1} << 20U;
// Level files have no size limit of their own (`level_file_limit` lets through any file the file
// system can hold): a level of 100,000 boxes is 62 MiB, the shipped ones a few hundred KiB.
inline constexpr input_kind level_input{"a level file", level_file_limit, "Error reading file."};
// A hand-written description is a few KiB; `dump` of 10,000 boxes in the raw form about 15 MiB.
inline constexpr input_kind source_input{"a TOML level description", 64 * mebibyte, "cannot open"};
inline constexpr input_kind image_input{"a PNG or JPEG picture", 256 * mebibyte, "cannot open"};
// A table is 240 bytes.
inline constexpr input_kind table_input{"a ten-best table", 64 * 1024, "cannot open"};
// The game reads the first 196,608 bytes of a texture file and no more.
inline constexpr input_kind texture_input{"a texture file", level_texture_bytes, "cannot be read"};

// The name of an input in messages: "standard input" for "-", else the name with bytes that
// are not printable ASCII shown as \xNN (see printable_text.h).
std::string input_name(const std::string& path);

// The whole input: the file at `path`, or standard input for "-". Refuses at once anything but a
// regular file (a folder, a FIFO, a socket, a device such as /dev/zero), before reading a byte,
// and anything longer than the kind's limit, with a `fatal_error` naming the input.
std::string read_input(const std::string& path, const input_kind& kind);

// The first `size` bytes of the input, or all of it when shorter, refused as `read_input`
// refuses; the rest is not read. The game reads a texture file that way.
std::string read_input_start(const std::string& path, const input_kind& kind, std::size_t size);

// Writes `bytes` to `path`, or to standard output for "-". The name is replaced whole or not at
// all (the file layer's replace_name: a temp file in the same folder, every write checked,
// flushed to disk, a regular file's mode kept, renamed over the name): a symbolic link there is
// replaced, never written through, whoever made it. A folder, FIFO, device or socket at the name,
// or a link there to a device or a folder, is refused without being opened: the tool writes to
// one only as standard output. A file the user may not write is not replaced. Throws
// `fatal_error` naming the file, and leaves nothing behind, when any step fails.
void write_output(const std::string& path, std::string_view bytes);
// The same for an output made a piece at a time (see `byte_pieces`), never held whole.
void write_output(const std::string& path, const byte_pieces& pieces);

// Refuses an output that is the same file as one of the inputs (compared by device and inode,
// so another name for the same file is caught too): writing it would destroy the input.
void refuse_same_file(const std::string& output, const std::vector<std::string>& inputs);

}  // namespace veltrask::tool
