// The text form of a level: a TOML description that `build` compiles and `dump` prints.
//
// Simple form: the course and each box are ranges and a colour or a texture.
//
//   start = [0, 0, 0]            # optional, stored in the file (the flight starts at the origin)
//   [course]
//   x = [-20, 20]                # across, scene units
//   height = [-30, 30]           # the flight crashes above or below these
//   distance = [0, 900]          # ahead of the start; passing the far end wins
//   color = "#203040"            # or [0.125, 0.25, 0.375]
//   [[box]]                      # one obstacle, in file order
//   x = [-20, 20]
//   height = [-30, -5]
//   distance = [100, 130]
//   color = "#c03020"            # or texture = "stone.rgb" (15 bytes at most)
//   shade = true                 # or "height", "distance": lighting baked into the colours
//
// `shade` at the top is the course's and every plain coloured box's unless they say otherwise.
//
// Raw form, for anything else the file can hold: a box table with `header` (the record's header
// byte), `bounds` (min_x, max_x, min_y, max_y, min_z, max_z), `corners` (6 faces of 4 corners of
// x, y, z in scene coordinates), `colors` (6 x 4 of r, g, b), and with the texture bit `texture`
// or `texture_field` (the stored field in hex); with both bits a sub-table `first` holds the colour
// body that the textured one overwrites. A raw course has `bounds`, `corners` and `colors`.
// Wherever a number goes, a string "0x" and 8 hex digits gives a float's exact bits.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/error.h"
#include "format/file_io.h"
#include "source/level_file.h"

namespace veltrask::tool {

// Every mistake found in a description, each "FILE:LINE:COLUMN: message", in the file's order;
// `message` holds them one a line.
struct source_faults : fatal_error {
  std::vector<std::string> each;
};

// Reads a TOML description ("-": standard input). Faults throw `fatal_error` with
// "FILE:LINE:COLUMN: message": a file that is no TOML at its first syntax error, which the TOML
// reader cannot read past; otherwise, once the whole description is read, `source_faults` with
// every mistake found (a part with a mistake is told once, and the parts after it are read on).
// With `box_lines`, fills in the line of each box's [[box]] header.
level_record parse_level_source(const std::string& path,
                                std::vector<std::size_t>* box_lines = nullptr);

// The description of a level: a plain box in the simple form, anything else in the raw form, each
// number written so that it reads back to the same bits. `origin` names the file in a comment.
std::string level_source_text(const level_record& level, const std::string& origin);
// The same a piece at a time, for an output that is never held whole: a file of one-byte records
// has a description some 37 times its size. `level` must outlive the pieces.
byte_pieces level_source_pieces(const level_record& level, const std::string& origin);

}  // namespace veltrask::tool
