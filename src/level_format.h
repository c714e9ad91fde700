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
#include <string>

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

// The bytes of a whole face (4 corners of vertex and colour) into `cont`.
void decode_face(quad_container_t& cont, int face, const unsigned char* bytes);
// The six bounds into `cont`.
void decode_bounds(quad_container_t& cont, const unsigned char* bytes);

// Writers, appending to `out`.
void put_level_header(std::string& out, const float start[3]);
void put_box_body(std::string& out, const quad_container_t& box);
// A record: the header byte, then the bodies and name its bits announce. A record with both bits
// carries `first` as its colour body and `box` as its textured one.
void put_box_record(std::string& out, unsigned char header, const quad_container_t& box,
                    const std::string& texture_name, const quad_container_t* first = nullptr);

}  // namespace veltrask
