#include "level_files.h"

#include "level_format.h"

namespace veltrask::testing {

quad_container_t make_box(float x0, float x1, float y0, float y1, float d0, float d1, float r,
                          float g, float b) {
  const float x[2] = {x0, x1};
  const float y[2] = {y0, y1};
  const float d[2] = {d0, d1};
  const float rgb[3] = {r, g, b};
  return box_from_ranges(x, y, d, rgb);
}

std::string level_bytes(const quad_container_t& course, const std::vector<level_record>& records,
                        const float start[3]) {
  const float origin[3] = {0, 0, 0};
  std::string out;
  put_level_header(out, start != nullptr ? start : origin);
  put_box_body(out, course);
  for (const level_record& record : records) {
    put_box_record(out, record.header, record.box, record.texture_name);
  }
  return out;
}

level_record colour_record(const quad_container_t& box) {
  return {QUAD_COLOR, box, {}};
}

level_record texture_record(const quad_container_t& box, const std::string& texture_name) {
  return {QUAD_TXTR, box, texture_name};
}

}  // namespace veltrask::testing
