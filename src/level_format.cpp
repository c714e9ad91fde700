/*
 * Turns the bytes of a level file into records and records back into bytes, and builds boxes and
 * records to be written. Reading goes through one cursor that moves only forward; parse_level
 * hands each finished record to a sink before it reads the next, so the records ahead of a fault
 * have already been delivered. The writers append fields in the order the decoders expect, so a
 * change to one side needs the same change on the other.
 */
#include "level_format.h"

#include <algorithm>
#include <utility>

#include "byte_order.h"
#include "main.h"

namespace veltrask {

namespace {

constexpr std::size_t corner_size = 6 * 4;  // vertex xyz + colour rgb

}  // namespace

void decode_face(box_body& cont, int face, const unsigned char* bytes) {
  for (int corner = 0; corner < 4; ++corner) {
    // Each corner takes 24 bytes: corner 2 starts at byte 48, with its vertex in bytes 48 to 59
    // and its colour in 60 to 71.
    const unsigned char* at = bytes + static_cast<std::size_t>(corner) * corner_size;
    for (int k = 0; k < 3; ++k) {
      cont.vertex[face][corner][k] = get_float_le(at + 4 * k);
      cont.color[face][corner][k] = get_float_le(at + 12 + 4 * k);
    }
  }
}

void decode_bounds(box_body& cont, const unsigned char* bytes) {
  // The order of these pointers is the file order of the bounds, and put_box_body must list them
  // the same way.
  float* const bounds[6] = {&cont.min_x, &cont.max_x, &cont.min_y,
                            &cont.max_y, &cont.min_z, &cont.max_z};
  for (int i = 0; i < 6; ++i) *bounds[i] = get_float_le(bytes + 4 * i);
}

namespace {

// Takes bytes from the front of the file, in file order.
class byte_cursor {
 public:
  explicit byte_cursor(std::string_view bytes) : bytes_(bytes) {}
  std::size_t position() const { return at_; }
  bool at_end() const { return at_ == bytes_.size(); }
  // The next `size` bytes, or null (and nothing taken) when fewer are left.
  const unsigned char* take(std::size_t size) {
    // The position never passes the end, so this subtraction cannot wrap, whereas adding a huge
    // size to the position could.
    if (bytes_.size() - at_ < size) return nullptr;
    // Points into the caller's bytes without copying them, so it is valid only as long as they
    // are.
    const auto* taken = reinterpret_cast<const unsigned char*>(bytes_.data() + at_);
    at_ += size;
    return taken;
  }
  std::string take_up_to(std::size_t size) {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    std::string taken(bytes_.substr(at_, n));
    at_ += n;
    return taken;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

// One box body: six faces, then the bounds. Returns the reader's message for a body cut short.
std::string read_body(byte_cursor& in, box_body& box) {
  for (int face = 0; face < 6; ++face) {
    const unsigned char* bytes = in.take(box_faces_size / 6);
    if (bytes == nullptr) return "Error reading file (read_rectangle failed)";
    decode_face(box, face, bytes);
  }
  const unsigned char* bounds = in.take(box_bounds_size);
  if (bounds == nullptr) return "Error reading file (read_quad_info failed)";
  decode_bounds(box, bounds);
  return {};
}

}  // namespace

std::string invalid_level_message() {
  return std::string("Not a valid level file. Your install may be corrupted. Visit ") +
         web_address + " and contact me for more information.";
}

level_record parse_level(std::string_view bytes, const record_sink& take) {
  level_record level;
  byte_cursor in(bytes);
  const unsigned char* signature = in.take(level_signature_size);
  // A wrong or cut signature returns with an empty fault, so a caller has to check the signature
  // flag as well as the fault.
  level.signature = signature != nullptr && get_u32_le(signature) == level_signature_bits;
  if (!level.signature) return level;
  const unsigned char* start = in.take(level_start_size);
  if (start == nullptr) {
    level.fault = "Error reading file (read_vertex failed)";
    return level;
  }
  for (int k = 0; k < 3; ++k) level.start[k] = get_float_le(start + 4 * k);
  level.start_complete = true;
  // A course cut short sets the fault, which also keeps the record loop from starting.
  level.fault = read_body(in, level.course);
  level.course_complete = level.fault.empty();
  while (level.fault.empty() && !in.at_end()) {
    // Made anew for each pass, so the sink may move from the record it is given.
    box_record record;
    record.begin = in.position();
    // The loop condition guarantees at least one byte here, so take cannot return null.
    record.header = *in.take(1);
    // With both bits the colour body is read first, then overwritten by the textured one.
    if ((record.header & QUAD_COLOR) != 0) {
      level.fault = read_body(in, record.textured() ? record.colour_box : record.box);
      if (!level.fault.empty()) break;
    }
    if (record.textured()) {
      level.fault = read_body(in, record.box);
      if (!level.fault.empty()) {
        // The broken record never reaches the sink, so its header is kept here for the caller.
        level.fault_in_textured_body = true;
        level.fault_header = record.header;
        break;
      }
      // A name cut off by the end of the file is no fault: the short field is kept, and the loop
      // then ends normally. A whole textured record spans 1 + 600 + 15 = 616 bytes, or 1216 with
      // both bits.
      record.name_field = in.take_up_to(texture_name_size);
    }
    record.end = in.position();
    // A header with neither bit set still arrives here, as a one-byte record with no body read.
    take(record);
  }
  return level;
}

level_record parse_level(std::string_view bytes) {
  std::vector<box_record> records;
  level_record level =
      parse_level(bytes, [&records](box_record& record) { records.push_back(std::move(record)); });
  // The streaming overload leaves its own list empty, so the collected records are put in
  // afterwards.
  level.records = std::move(records);
  return level;
}

box_body box_from_ranges(const float x[2], const float y[2], const float d[2], const float rgb[3]) {
  box_body box{};
  const float x0 = x[0];
  const float x1 = x[1];
  const float y0 = y[0];
  const float y1 = y[1];
  // Distances grow away from the viewer while scene z falls: d = {10, 20} puts the near face at z
  // = -10 and the far face at z = -20.
  const float zn = -d[0];  // near face: larger scene z
  const float zf = -d[1];  // far face
  // Top-left, bottom-left, bottom-right, top-right of each face seen from outside.
  const float faces[6][4][3] = {
      {{x0, y1, zn}, {x0, y0, zn}, {x1, y0, zn}, {x1, y1, zn}},  // near
      {{x1, y1, zf}, {x1, y0, zf}, {x0, y0, zf}, {x0, y1, zf}},  // far
      {{x0, y1, zf}, {x0, y0, zf}, {x0, y0, zn}, {x0, y1, zn}},  // left
      {{x1, y1, zn}, {x1, y0, zn}, {x1, y0, zf}, {x1, y1, zf}},  // right
      {{x0, y1, zf}, {x0, y1, zn}, {x1, y1, zn}, {x1, y1, zf}},  // top
      {{x1, y0, zf}, {x1, y0, zn}, {x0, y0, zn}, {x0, y0, zf}},  // bottom
  };
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      for (int k = 0; k < 3; ++k) {
        box.vertex[face][corner][k] = faces[face][corner][k];
        box.color[face][corner][k] = rgb[k];
      }
    }
  }
  box.min_x = x0;
  box.max_x = x1;
  box.min_y = y0;
  box.max_y = y1;
  // The z bounds stay positive distances, unlike the vertices: the same d gives min_z = 10 and
  // max_z = 20.
  box.min_z = d[0];
  box.max_z = d[1];
  return box;
}

void put_level_header(std::string& out, const float start[3]) {
  put_u32_le(out, level_signature_bits);
  for (int k = 0; k < 3; ++k) put_float_le(out, start[k]);
}

void put_box_body(std::string& out, const box_body& box) {
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      for (int k = 0; k < 3; ++k) put_float_le(out, box.vertex[face][corner][k]);
      for (int k = 0; k < 3; ++k) put_float_le(out, box.color[face][corner][k]);
    }
  }
  for (const float bound : {box.min_x, box.max_x, box.min_y, box.max_y, box.min_z, box.max_z}) {
    put_float_le(out, bound);
  }
}

// Writes the bodies in the order parse_level reads them, colour before textured. The record's
// begin and end are ignored, since its position follows from what is already in the output.
void put_box_record(std::string& out, const box_record& record) {
  out.push_back(static_cast<char>(record.header));
  if ((record.header & QUAD_COLOR) != 0) {
    put_box_body(out, record.textured() ? record.colour_box : record.box);
  }
  if (record.textured()) {
    put_box_body(out, record.box);
    // Cuts a long field but does not pad a short one. A field under 15 bytes therefore fits only
    // in the last record; anywhere else the reader would take the next record's bytes as part of
    // the name.
    out += record.name_field.substr(0, texture_name_size);
  }
}

// Always writes a valid signature and ignores the fault, so a level read only in part comes out as
// a well-formed file of what was kept.
std::string level_bytes(const level_record& level) {
  std::string out;
  put_level_header(out, level.start);
  put_box_body(out, level.course);
  for (const box_record& record : level.records) put_box_record(out, record);
  return out;
}

std::string level_bytes(const float start[3], const box_body& course,
                        const std::vector<box_record>& records) {
  std::string out;
  put_level_header(out, start);
  put_box_body(out, course);
  for (const box_record& record : records) put_box_record(out, record);
  return out;
}

box_record colour_record(const box_body& box) {
  box_record record;
  record.header = QUAD_COLOR;
  record.box = box;
  return record;
}

box_record texture_record(const box_body& box, const std::string& texture_name) {
  box_record record;
  record.header = QUAD_TXTR;
  record.box = box;
  record.name_field = texture_name.substr(0, texture_name_size);
  // Padding with NULs keeps the field at its full 15 bytes, so that records can follow: an
  // 8-character name gets 7 NULs, and one of 15 or more has no terminator.
  record.name_field.resize(texture_name_size, '\0');
  return record;
}

}  // namespace veltrask
