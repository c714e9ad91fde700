// A level file read for the tool, byte for byte: what the game keeps of it and what the game's
// loader reads past (the start position, header bits it ignores, a colour body overwritten by a
// textured one, the bytes of a texture name field), in the game's own level model. Read through
// the game's own parser, written through the game's own writer (`level_bytes`).
#pragma once

#include <string>
#include <vector>

#include "format/level_format.h"

namespace veltrask::tool {

// Reads the file with the game's own parser, a piece at a time, so that a broken file gets the
// game's own message as a thrown `fatal_error`, and keeps what the game drops.
level_record read_level(const std::string& path);
// The texture names of the level file, each once, in the order the game loads them, read as
// `read_level` reads the file but keeping none of its records.
std::vector<std::string> level_texture_names(const std::string& path);
// The same for a file's bytes already read ("Error reading file." is then the reader's to say).
level_record parse_level_bytes(const std::string& bytes);

}  // namespace veltrask::tool
