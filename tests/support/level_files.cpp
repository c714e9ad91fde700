/*
 * Builds boxes and level records for tests by handing plain arguments to the format's own helpers.
 */
#include "level_files.h"

#include <memory>

namespace veltrask::testing {

box_body make_box(float x0, float x1, float y0, float y1, float d0, float d1, float r, float g,
                  float b) {
  const float x[2] = {x0, x1};
  const float y[2] = {y0, y1};
  const float d[2] = {d0, d1};
  const float rgb[3] = {r, g, b};
  return box_from_ranges(x, y, d, rgb);
}

box_record record_of(unsigned char header, const box_body& box, const std::string& name,
                     const box_body* first) {
  box_record record = texture_record(box, name);
  record.header = header;
  // Without the texture bit the record carries no name, whatever `name` says.
  if ((header & QUAD_TXTR) == 0) record.name_field.clear();
  // Compares with the whole mask, since one bit alone would also give a nonzero result.
  if ((header & QUAD_BOTH) == QUAD_BOTH) {
    record.colour_box = std::make_unique<box_body>(first != nullptr ? *first : box);
  }
  return record;
}

}  // namespace veltrask::testing
