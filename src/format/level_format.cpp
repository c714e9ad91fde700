#include "format/level_format.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "format/byte_order.h"
#include "format/file_io.h"
#include "format/scene.h"

namespace veltrask {

namespace {

constexpr std::size_t corner_size = 6 * 4;  // vertex xyz + colour rgb

// The bytes of a whole face (4 corners of vertex and colour) into `box`.
void decode_face(box_body& cont, int face, const unsigned char* bytes) {
  for (int corner = 0; corner < 4; ++corner) {
    const unsigned char* at = bytes + static_cast<std::size_t>(corner) * corner_size;
    for (int k = 0; k < 3; ++k) {
      cont.vertex[face][corner][k] = get_float_le(at + 4 * k);
      cont.color[face][corner][k] = get_float_le(at + 12 + 4 * k);
    }
  }
}

// The six bounds into `box`.
void decode_bounds(box_body& cont, const unsigned char* bytes) {
  float* const bounds[6] = {&cont.min_x, &cont.max_x, &cont.min_y,
                            &cont.max_y, &cont.min_z, &cont.max_z};
  for (int i = 0; i < 6; ++i) *bounds[i] = get_float_le(bytes + 4 * i);
}

// Takes bytes from the front of the file, in file order: from bytes held whole, or from a source
// that hands them over piece by piece into a buffer of its own.
class byte_cursor {
 public:
  explicit byte_cursor(std::string_view bytes) : window_(bytes) {}
  explicit byte_cursor(const byte_source& source) : source_(&source), buffer_(piece_size) {}
  std::size_t position() const { return passed_ + at_; }
  // No byte is left; also after a failed read, which `failed` then tells.
  bool at_end() {
    if (at_ == window_.size()) refill(1);
    return at_ == window_.size();
  }
  bool failed() const { return failed_; }
  // The next `size` bytes, or null (and nothing taken) when fewer are left. The bytes stay valid
  // until the next take.
  const unsigned char* take(std::size_t size) {
    if (window_.size() - at_ < size) refill(size);
    if (window_.size() - at_ < size) return nullptr;
    const auto* taken = reinterpret_cast<const unsigned char*>(window_.data() + at_);
    at_ += size;
    return taken;
  }
  std::string take_up_to(std::size_t size) {
    if (window_.size() - at_ < size) refill(size);
    const std::size_t n = std::min(size, window_.size() - at_);
    std::string taken(window_.substr(at_, n));
    at_ += n;
    return taken;
  }

 private:
  // A piece holds hundreds of records, so that a read is seldom more than a piece's worth.
  static constexpr std::size_t piece_size = std::size_t{1} << 20U;

  // Moves what is left to the front of the buffer and reads behind it until `size` bytes are
  // there or the source ends.
  void refill(std::size_t size) {
    if (source_ == nullptr || ended_) return;
    const std::size_t left = window_.size() - at_;
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(at_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(window_.size()), buffer_.begin());
    passed_ += at_;
    at_ = 0;
    std::size_t filled = left;
    while (filled < size) {
      const long got = (*source_)(buffer_.data() + filled, buffer_.size() - filled);
      if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        break;
      }
      filled += static_cast<std::size_t>(got);
    }
    window_ = std::string_view(reinterpret_cast<const char*>(buffer_.data()), filled);
  }

  std::string_view window_;  // the bytes at hand: all of them, or the buffer's filled part
  std::size_t at_ = 0;       // position in the window
  std::size_t passed_ = 0;   // bytes of the file before the window
  const byte_source* source_ = nullptr;
  std::vector<unsigned char> buffer_;
  bool ended_ = false;
  bool failed_ = false;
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

box_record::box_record(const box_record& other)
    : header(other.header),
      box(other.box),
      colour_box(other.colour_box ? std::make_unique<box_body>(*other.colour_box) : nullptr),
      name_field(other.name_field) {}

box_record& box_record::operator=(const box_record& other) {
  if (this != &other) *this = box_record(other);
  return *this;
}

const box_body& box_record::colour_body() const {
  static const box_body none{};
  return colour_box ? *colour_box : none;
}

const box_record& record_list::operator[](std::size_t i) const {
  const unsigned char header = static_cast<unsigned char>(headers_[i]);
  if ((header & QUAD_BOTH) == 0) {
    // One all-zero record for each header byte that has neither bit.
    static const std::vector<box_record> without_box = [] {
      std::vector<box_record> records(QUAD_TXTR);
      for (std::size_t h = 0; h < records.size(); ++h) {
        records[h].header = static_cast<unsigned char>(h);
      }
      return records;
    }();
    return without_box[header];
  }
  const auto at = std::lower_bound(box_at_.begin(), box_at_.end(), i);
  return boxes_[static_cast<std::size_t>(at - box_at_.begin())];
}

void record_list::push_back(box_record record) {
  headers_.push_back(static_cast<char>(record.header));
  if (!record.kept()) return;
  box_at_.push_back(headers_.size() - 1);
  boxes_.push_back(std::move(record));
}

void record_list::reserve(std::size_t records, std::size_t boxes) {
  headers_.reserve(records);
  boxes_.reserve(boxes);
  box_at_.reserve(boxes);
}

record_list::const_iterator record_list::begin() const {
  return {this, 0, 0};
}

record_list::const_iterator record_list::end() const {
  return {this, size(), boxes_.size()};
}

const box_record& record_list::const_iterator::operator*() const {
  if (box_ < list_->box_at_.size() && list_->box_at_[box_] == at_) return list_->boxes_[box_];
  return (*list_)[at_];
}

record_list::const_iterator& record_list::const_iterator::operator++() {
  if (box_ < list_->box_at_.size() && list_->box_at_[box_] == at_) ++box_;
  ++at_;
  return *this;
}

std::string invalid_level_message() {
  return std::string("Not a valid level file. Your install may be corrupted. Visit ") +
         web_address + " and contact me for more information.";
}

namespace {

level_record parse_from(byte_cursor& in, const record_sink& take) {
  level_record level;
  const unsigned char* signature = in.take(level_signature_size);
  level.signature = signature != nullptr && get_u32_le(signature) == level_signature_bits;
  if (!level.signature) return level;
  const unsigned char* start = in.take(level_start_size);
  if (start == nullptr) {
    level.fault = "Error reading file (read_vertex failed)";
    return level;
  }
  for (int k = 0; k < 3; ++k) level.start[k] = get_float_le(start + 4 * k);
  level.start_complete = true;
  level.fault = read_body(in, level.course);
  level.course_complete = level.fault.empty();
  while (level.fault.empty() && !in.at_end()) {
    box_record record;
    record.header = *in.take(1);
    // With both bits the colour body is read first, then overwritten by the textured one.
    if ((record.header & QUAD_COLOR) != 0) {
      if (record.textured()) record.colour_box = std::make_unique<box_body>();
      level.fault = read_body(in, record.textured() ? *record.colour_box : record.box);
      if (!level.fault.empty()) break;
    }
    if (record.textured()) {
      level.fault = read_body(in, record.box);
      if (!level.fault.empty()) {
        level.fault_in_textured_body = true;
        level.fault_header = record.header;
        break;
      }
      record.name_field = in.take_up_to(texture_name_size);
    }
    take(record);
  }
  // A read that failed where the next header byte was due is no end of the file.
  if (level.fault.empty() && in.failed()) level.fault = "Error reading file (parseheader failed)";
  return level;
}

}  // namespace

level_record parse_level(std::string_view bytes, const record_sink& take) {
  byte_cursor in(bytes);
  return parse_from(in, take);
}

level_record parse_level(const byte_source& source, const record_sink& take) {
  byte_cursor in(source);
  return parse_from(in, take);
}

level_record parse_level_file(int fd, const record_sink& take) {
  const byte_source source = [fd](unsigned char* buffer, std::size_t size) -> long {
    return read_up_to(fd, buffer, size);
  };
  return parse_level(source, take);
}

level_record parse_level(std::string_view bytes) {
  record_list records;
  level_record level =
      parse_level(bytes, [&records](box_record& record) { records.push_back(std::move(record)); });
  level.records = std::move(records);
  return level;
}

void add_texture_name(std::vector<std::string>& names, const box_record& record) {
  if (!record.textured()) return;
  std::string name = record.texture_name();
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
}

std::vector<std::string> texture_names(const level_record& level) {
  std::vector<std::string> names;
  for (const box_record& record : level.records) add_texture_name(names, record);
  return names;
}

box_body box_from_ranges(const float x[2], const float y[2], const float d[2], const float rgb[3]) {
  box_body box{};
  const float x0 = x[0];
  const float x1 = x[1];
  const float y0 = y[0];
  const float y1 = y[1];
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

void put_box_record(std::string& out, const box_record& record) {
  out.push_back(static_cast<char>(record.header));
  if ((record.header & QUAD_COLOR) != 0) {
    put_box_body(out, record.textured() ? record.colour_body() : record.box);
  }
  if (record.textured()) {
    put_box_body(out, record.box);
    out += record.name_field.substr(0, texture_name_size);
  }
}

namespace {

template <typename records_type>
std::string bytes_of(const box_body& course, const records_type& records, const float start[3]) {
  const float origin[3] = {0, 0, 0};
  std::string out;
  put_level_header(out, start != nullptr ? start : origin);
  put_box_body(out, course);
  for (const box_record& record : records) put_box_record(out, record);
  return out;
}

}  // namespace

std::string level_bytes(const box_body& course, const std::vector<box_record>& records,
                        const float start[3]) {
  return bytes_of(course, records, start);
}

std::string level_bytes(const level_record& level) {
  return bytes_of(level.course, level.records, level.start);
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
  record.name_field.resize(texture_name_size, '\0');
  return record;
}

}  // namespace veltrask
