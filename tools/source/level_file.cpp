#include "source/level_file.h"

#include <optional>

#include "error.h"
#include "file_io.h"
#include "level_format.h"

namespace veltrask::tool {

level_record read_level(const std::string& path) {
  const std::optional<std::string> bytes = read_regular_file(path, level_file_limit, true);
  if (!bytes) throw fatal_error{"Error reading file."};
  return parse_level_bytes(*bytes);
}

level_record parse_level_bytes(const std::string& bytes) {
  level_record parsed = parse_level(bytes);
  if (!parsed.signature) throw fatal_error{invalid_level_message()};
  if (!parsed.fault.empty()) throw fatal_error{parsed.fault};
  return parsed;
}

}  // namespace veltrask::tool
