#include "level_files.h"

#include "level_format.h"

namespace veltrask::testing {

quad_container_t make_box(float x0, float x1, float y0, float y1, float d0, float d1, float r,
                          float g, float b) {
  quad_container_t box{};
  const float z0 = -d0;
  const float z1 = -d1;
  // Corners of each face, counter-clockwise seen from outside.
  const float faces[6][4][3] = {
      {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}},  // near
      {{x1, y0, z1}, {x0, y0, z1}, {x0, y1, z1}, {x1, y1, z1}},  // far
      {{x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}, {x0, y1, z1}},  // left
      {{x1, y0, z0}, {x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}},  // right
      {{x0, y1, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y1, z1}},  // top
      {{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}},  // bottom
  };
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      for (int k = 0; k < 3; ++k) box.vertex[face][corner][k] = faces[face][corner][k];
      box.color[face][corner][0] = r;
      box.color[face][corner][1] = g;
      box.color[face][corner][2] = b;
    }
  }
  box.min_x = x0;
  box.max_x = x1;
  box.min_y = y0;
  box.max_y = y1;
  box.min_z = d0;
  box.max_z = d1;
  return box;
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
