// A level file held whole, byte for byte: what the game keeps of it and what the game's loader
// reads past (the start position, header bits it ignores, a colour body overwritten by a textured
// one, the bytes of a texture name field). Read through the game's own parser, written through
// the game's own writer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "main.h"

namespace veltrask::tool {

// One record as stored.
struct stored_record {
  unsigned char header = 0;
  // The box the game keeps: the textured body when QUAD_TXTR is set, all zero when neither of
  // the two bits is.
  quad_container_t box{};
  // With both bits: the colour body that the textured one overwrites.
  quad_container_t colour_box{};
  // With QUAD_TXTR: the texture name field as stored, 15 bytes, fewer only when the file ends
  // inside it.
  std::string name_field;

  bool textured() const;
  // The name the game opens: the field up to its first NUL.
  std::string texture_name() const;
};

struct stored_level {
  float start[3] = {0, 0, 0};
  quad_container_t course{};
  std::vector<stored_record> records;
};

// Reads the file with the game's own parser, so that a broken file gets the game's own message
// as a thrown `fatal_error`, and keeps what the game drops.
stored_level read_stored_level(const std::string& path);
// The same for a file's bytes already read ("Error reading file." is then the reader's to say).
stored_level parse_stored_level(const std::string& bytes);

// The file's bytes, through the game's writers.
std::string level_file_bytes(const stored_level& level);

}  // namespace veltrask::tool
