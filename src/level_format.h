// The binary level file, as the game reads it and the level tool and tests write it.
//
//   signature       4 bytes   the float 0.42766 (bits 0x3EDAF640), little-endian
//   start position  12 bytes  three floats x y z
//   course box      600 bytes one box body
//   records         to the end of the file: a header byte, then what its bits announce
//
// Box body: for face 0..5, corner 0..3: vertex x y z then colour r g b (576 bytes); then the
// bounds min_x max_x min_y max_y min_z max_z (24 bytes). All floats little-endian.
// Header bits: QUAD_COLOR, one box body; QUAD_TXTR, one box body and a 15-byte texture name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "main.h"

namespace veltrask {

inline constexpr std::uint32_t level_signature_bits = 0x3EDAF640U;
inline constexpr std::size_t level_signature_size = 4;
inline constexpr std::size_t level_start_size = 12;
inline constexpr std::size_t box_faces_size = 6 * 4 * 6 * 4;  // 576
inline constexpr std::size_t box_bounds_size = 6 * 4;         // 24
inline constexpr std::size_t box_body_size = box_faces_size + box_bounds_size;
inline constexpr std::size_t texture_name_size = 15;
inline constexpr unsigned char QUAD_COLOR = 0x80;
inline constexpr unsigned char QUAD_TXTR = 0x40;
// Both bits: a colour body, then a textured body that takes its place, then the name.
inline constexpr unsigned char QUAD_BOTH = QUAD_COLOR | QUAD_TXTR;
// Every texture of a level file is a 256 x 256 RGB file.
inline constexpr int level_texture_side = 256;
inline constexpr std::size_t level_texture_bytes =
    std::size_t{level_texture_side} * level_texture_side * 3;  // 196,608

// One record of a level file, as stored.
struct box_record {
  unsigned char header = 0;
  std::size_t begin = 0;  // file position of the header byte
  std::size_t end = 0;    // file position just past the record
  // The bodies its bits announce; null when the bit is clear. With both bits the game keeps the
  // textured one.
  std::unique_ptr<quad_container_t> colour_body;
  std::unique_ptr<quad_container_t> textured_body;
  // With QUAD_TXTR: the name field as stored, 15 bytes, fewer only when the file ends inside it.
  std::string name_field;

  bool textured() const { return (header & QUAD_TXTR) != 0; }
  // The name the game opens: the field up to its first NUL.
  std::string texture_name() const { return name_field.substr(0, name_field.find('\0')); }
};

// A level file read whole. Reading stops at the first fault; what was read before it is kept, so
// that the game can load what came before the fault exactly as it always has.
struct level_record {
  bool signature = false;  // the first 4 bytes are the signature
  float start[3] = {0, 0, 0};
  bool start_complete = false;  // the start position was read whole
  quad_container_t course{};
  bool course_complete = false;  // the course box was read whole
  std::vector<box_record> records;
  // The reader's message for where the file ends too soon, empty when it was read to its end.
  std::string fault;
  // The fault lies in the textured body of a record with QUAD_TXTR, after its header byte (and
  // colour body) were read: the record is not in `records`, its header is `fault_header`.
  bool fault_in_textured_body = false;
  unsigned char fault_header = 0;
};

// Reads the bytes of a level file. Never draws, opens nor ends anything; allocation failures
// come out as std::bad_alloc.
level_record parse_level(std::string_view bytes);

// The bytes of a whole face (4 corners of vertex and colour) into `cont`.
void decode_face(quad_container_t& cont, int face, const unsigned char* bytes);
// The six bounds into `cont`.
void decode_bounds(quad_container_t& cont, const unsigned char* bytes);

// A box over scene x in [x0, x1], y in [y0, y1] and distance [d0, d1] (scene z from -d0 to -d1),
// in one colour, with collision bounds from the same ranges. The corners of each face run
// top-left, bottom-left, bottom-right, top-right, seen from outside.
quad_container_t box_from_ranges(const float x[2], const float y[2], const float d[2],
                                 const float rgb[3]);

// Writers, appending to `out`.
void put_level_header(std::string& out, const float start[3]);
void put_box_body(std::string& out, const quad_container_t& box);
// A record: the header byte, then the bodies and name its bits announce. A record with both bits
// carries `first` as its colour body and `box` as its textured one.
void put_box_record(std::string& out, unsigned char header, const quad_container_t& box,
                    const std::string& texture_name, const quad_container_t* first = nullptr);

}  // namespace veltrask
