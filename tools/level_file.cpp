/*
 * Converts level file bytes to a `stored_level` and back, leaving the decoding to `parse_level`
 * and the encoding to the `put_` functions. Reading checks the parser's verdict before copying its
 * records, so a broken file yields no partial result. Writing appends start, course and records to
 * one string in file order, and no state is kept between calls.
 */
#include "level_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "error.h"
#include "file_io.h"
#include "level_format.h"
#include "loadlevel.h"

namespace veltrask::tool {

bool stored_record::textured() const {
  return (header & QUAD_TXTR) != 0;
}

std::string stored_record::texture_name() const {
  // Without a NUL, `find` gives `npos` and the whole field is the name, so a name may fill all 15
  // bytes.
  return name_field.substr(0, name_field.find('\0'));
}

stored_level read_stored_level(const std::string& path) {
  const std::optional<std::string> bytes = read_regular_file(path, level_file_limit, true);
  if (!bytes) error("Error reading file.");
  return parse_stored_level(*bytes);
}

stored_level parse_stored_level(const std::string& bytes) {
  level_record parsed = parse_level(bytes);
  // The signature is tested first, so a file of another kind gets this message even if the parser
  // also set `fault`.
  if (!parsed.signature) {
    error(std::string("Not a valid level file. Your install may be corrupted. Visit ") +
          web_address + " and contact me for more information.");
  }
  if (!parsed.fault.empty()) error(parsed.fault);

  stored_level stored;
  std::copy(std::begin(parsed.start), std::end(parsed.start), std::begin(stored.start));
  stored.course = parsed.course;
  stored.records.reserve(parsed.records.size());
  for (const box_record& record : parsed.records) {
    stored_record kept;
    kept.header = record.header;
    kept.name_field = record.name_field;
    // The textured body wins `box`, and a colour body beside it goes to `colour_box`. With neither
    // body, `box` stays all zero.
    if (record.textured_body) {
      kept.box = *record.textured_body;
      kept.box.textured = 1;
      if (record.colour_body) kept.colour_box = *record.colour_body;
    } else if (record.colour_body) {
      kept.box = *record.colour_body;
    }
    stored.records.push_back(std::move(kept));
  }
  return stored;
}

std::string level_file_bytes(const stored_level& level) {
  std::string out;
  put_level_header(out, level.start);
  put_box_body(out, level.course);
  for (const stored_record& record : level.records) {
    put_box_record(out, record.header, record.box, record.name_field, &record.colour_box);
    // A name field cut short by the end of the file stays short.
    if (record.textured() && record.name_field.size() < texture_name_size) {
      // The name field must be the last thing written for this to cut the right bytes: a 9-byte
      // field loses the final 15 - 9 = 6.
      out.resize(out.size() - (texture_name_size - record.name_field.size()));
    }
  }
  return out;
}

}  // namespace veltrask::tool
