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
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// Level files have no size limit of their own: a regular file's size is known before it is read,
// and a reader that holds more than memory allows says so. The tool's inputs and copies name this
// limit, which lets through any file the file system can hold.
inline constexpr std::size_t level_file_limit = static_cast<std::size_t>(-1) / 2;
// Every texture of a level file is a 256 x 256 RGB file.
inline constexpr int level_texture_side = 256;
inline constexpr std::size_t level_texture_bytes =
    std::size_t{level_texture_side} * level_texture_side * 3;  // 196,608

// A box as a level file holds it: the collision bounds, then six faces of four corners each with
// a vertex and a colour. The game's list entry (`quad_container_t`) adds what the game needs to
// show and walk it; the reader, the writers, the level tool and the tests need only this.
struct box_body {
  // min_x/max_x are kept but never tested; min_y/max_y are compared with the flying height,
  // min_z/max_z with the distance travelled (positive forward), not with the corners' scene z.
  float min_x = 0;
  float max_x = 0;
  float min_y = 0;
  float max_y = 0;
  float min_z = 0;
  float max_z = 0;
  float vertex[6][4][3] = {};  // six faces, four corners in drawing order, x y z each
  float color[6][4][3] = {};   // one RGB colour per corner
};

// One record of a level file, as stored.
struct box_record {
  unsigned char header = 0;
  // The box the game keeps: the textured body when QUAD_TXTR is set, the colour body when only
  // QUAD_COLOR is, all zero when neither is.
  box_body box{};
  // With both bits: the colour body that the textured one overwrites. Held apart, by the few
  // records that have one, so that a list of a million records does not carry a second body
  // each; `colour_body()` reads it.
  std::unique_ptr<box_body> colour_box;
  // With QUAD_TXTR: the name field as stored, 15 bytes, fewer only when the file ends inside it.
  std::string name_field;

  box_record() = default;
  box_record(const box_record& other);
  box_record& operator=(const box_record& other);
  box_record(box_record&&) noexcept = default;
  box_record& operator=(box_record&&) noexcept = default;
  ~box_record() = default;

  bool textured() const { return (header & QUAD_TXTR) != 0; }
  // The overwritten colour body, all zero when the record holds none.
  const box_body& colour_body() const;
  // Whether the game keeps a box for it: a record with neither bit neither draws nor collides.
  bool kept() const { return (header & QUAD_BOTH) != 0; }
  // The name the game opens: the field up to its first NUL.
  std::string texture_name() const { return name_field.substr(0, name_field.find('\0')); }
};

// The records of a level file in file order, each held by what it holds: a record with a box
// (either bit) whole, one with neither bit as its header byte alone, since the game keeps nothing
// else of it. A file of one-byte records then takes little more memory than its bytes, where a
// whole record for each would take 660 times their size.
class record_list {
 public:
  class const_iterator;

  std::size_t size() const { return headers_.size(); }
  bool empty() const { return headers_.empty(); }
  // Record `i` (from 0): a record without a box reads as the all-zero record of its header byte.
  const box_record& operator[](std::size_t i) const;
  const box_record& back() const { return (*this)[size() - 1]; }
  // The records that hold a box, in file order, and where each stands among all the records.
  const std::vector<box_record>& boxes() const { return boxes_; }
  std::size_t index_of_box(std::size_t k) const { return box_at_[k]; }

  void push_back(box_record record);
  // Room for `records` records of which `boxes` hold a box.
  void reserve(std::size_t records, std::size_t boxes);

  const_iterator begin() const;
  const_iterator end() const;

 private:
  std::string headers_;              // every record's header byte
  std::vector<box_record> boxes_;    // the records with a box
  std::vector<std::size_t> box_at_;  // the index of each of them among all the records
};

// Walks every record in file order, stepping through the boxes without a search.
class record_list::const_iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = box_record;
  using difference_type = std::ptrdiff_t;
  using pointer = const box_record*;
  using reference = const box_record&;

  const_iterator() = default;
  const_iterator(const record_list* list, std::size_t at, std::size_t box)
      : list_(list), at_(at), box_(box) {}
  reference operator*() const;
  pointer operator->() const { return &**this; }
  const_iterator& operator++();
  const_iterator operator++(int) {
    const_iterator was = *this;
    ++*this;
    return was;
  }
  bool operator==(const const_iterator& other) const { return at_ == other.at_; }

 private:
  const record_list* list_ = nullptr;
  std::size_t at_ = 0;   // the record
  std::size_t box_ = 0;  // the first box at or after it
};

// A level file: what the reader found, up to the first fault. Reading stops at the first fault;
// what was read before it is kept, so that the game can load what came before the fault exactly
// as it always has.
struct level_record {
  bool signature = false;  // the first 4 bytes are the signature
  float start[3] = {0, 0, 0};
  bool start_complete = false;  // the start position was read whole
  box_body course{};
  bool course_complete = false;  // the course box was read whole
  record_list records;
  // The reader's message for where the file ends too soon, empty when it was read to its end.
  std::string fault;
  // The fault lies in the textured body of a record with QUAD_TXTR, after its header byte (and
  // colour body) were read: the record is not in `records`, its header is `fault_header`.
  bool fault_in_textured_body = false;
  unsigned char fault_header = 0;
};

// The message for a file that does not start with the signature.
std::string invalid_level_message();

// Reads the bytes of a level file. Never draws, opens nor ends anything; allocation failures
// come out as std::bad_alloc.
level_record parse_level(std::string_view bytes);

// The same, handing each record to `take` as soon as it is read instead of keeping it in
// `records`, so that a reader that builds something of its own never holds every record twice.
// `take` is not called for the record in which a fault lies.
using record_sink = std::function<void(box_record&)>;
level_record parse_level(std::string_view bytes, const record_sink& take);

// The file's bytes in pieces, in file order: fills up to `size` bytes of `buffer` and returns how
// many it filled, 0 at the end of the file, or -1 when a read failed. A failed read ends the data
// where it happened, as a file that ends there would, except where a clean end would be taken for
// the end of the level (a header byte), which is "Error reading file (parseheader failed)".
using byte_source = std::function<long(unsigned char* buffer, std::size_t size)>;
// The same, reading the bytes piece by piece, so that only a piece of the file is held at a time.
level_record parse_level(const byte_source& source, const record_sink& take);
// The same, reading the open file `fd` from where it stands.
level_record parse_level_file(int fd, const record_sink& take);

// The texture names of the level's textured records, each once, in the order the game loads
// them.
std::vector<std::string> texture_names(const level_record& level);
// The same gathered one record at a time, for a reader that does not keep the records.
void add_texture_name(std::vector<std::string>& names, const box_record& record);

// A box over scene x in [x0, x1], y in [y0, y1] and distance [d0, d1] (scene z from -d0 to -d1),
// in one colour, with collision bounds from the same ranges. The corners of each face run
// counter-clockwise seen from outside, from its top-left corner (the far edge counts as the top
// of the top and bottom faces), so that a texture shows upright.
box_body box_from_ranges(const float x[2], const float y[2], const float d[2], const float rgb[3]);

// A coloured (QUAD_COLOR) or textured (QUAD_TXTR) record of one box; the name is cut to 15
// bytes or padded to them with NULs.
box_record colour_record(const box_body& box);
box_record texture_record(const box_body& box, const std::string& texture_name);

// Writers, appending to `out`.
void put_level_header(std::string& out, const float start[3]);
void put_box_body(std::string& out, const box_body& box);
// A record: the header byte, then the bodies and the name field its bits announce (with both
// bits, the colour body first). The name field is written as stored: a field shorter than 15
// bytes is one that the end of the file cut short.
void put_box_record(std::string& out, const box_record& record);
// A whole level file: the header (the start position, or the origin when none is given), the
// course box and every record.
std::string level_bytes(const box_body& course, const std::vector<box_record>& records,
                        const float start[3] = nullptr);
std::string level_bytes(const level_record& level);

}  // namespace veltrask
