#include "level_format.h"

#include "byte_order.h"

namespace veltrask {

namespace {

constexpr std::size_t corner_size = 6 * 4;  // vertex xyz + colour rgb

}  // namespace

void decode_face(quad_container_t& cont, int face, const unsigned char* bytes) {
  for (int corner = 0; corner < 4; ++corner) {
    const unsigned char* at = bytes + static_cast<std::size_t>(corner) * corner_size;
    for (int k = 0; k < 3; ++k) {
      cont.vertex[face][corner][k] = get_float_le(at + 4 * k);
      cont.color[face][corner][k] = get_float_le(at + 12 + 4 * k);
    }
  }
}

void decode_bounds(quad_container_t& cont, const unsigned char* bytes) {
  float* const bounds[6] = {&cont.min_x, &cont.max_x, &cont.min_y,
                            &cont.max_y, &cont.min_z, &cont.max_z};
  for (int i = 0; i < 6; ++i) *bounds[i] = get_float_le(bytes + 4 * i);
}

void put_level_header(std::string& out, const float start[3]) {
  put_u32_le(out, level_signature_bits);
  for (int k = 0; k < 3; ++k) put_float_le(out, start[k]);
}

void put_box_body(std::string& out, const quad_container_t& box) {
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

void put_box_record(std::string& out, unsigned char header, const quad_container_t& box,
                    const std::string& texture_name, const quad_container_t* first) {
  out.push_back(static_cast<char>(header));
  const bool both = (header & QUAD_COLOR) != 0 && (header & QUAD_TXTR) != 0;
  if ((header & QUAD_COLOR) != 0) put_box_body(out, both && first != nullptr ? *first : box);
  if ((header & QUAD_TXTR) != 0) {
    put_box_body(out, box);
    std::string name = texture_name.substr(0, texture_name_size);
    name.resize(texture_name_size, '\0');
    out += name;
  }
}

}  // namespace veltrask
