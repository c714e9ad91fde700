#include "source/level_file.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

#include "core/error.h"
#include "format/file_io.h"
#include "format/level_format.h"

namespace veltrask::tool {

level_record read_level(const std::string& path) {
  const unique_fd file = open_regular_file(path);
  if (!file) throw fatal_error{"Error reading file."};
  // A piece of the file at a time, the records kept as they come: the file is never held whole
  // beside them. Room for as many boxes as a file of plain boxes of this size holds, so that
  // their list is not copied as it grows; the header bytes grow as they come.
  record_list records;
  struct stat status {};
  if (fstat(file.get(), &status) == 0 && status.st_size > 0) {
    records.reserve(0, static_cast<std::size_t>(status.st_size) / (1 + box_body_size));
  }
  level_record parsed = parse_level_file(
      file.get(), [&records](box_record& record) { records.push_back(std::move(record)); });
  parsed.records = std::move(records);
  if (!parsed.signature) throw fatal_error{invalid_level_message()};
  if (!parsed.fault.empty()) throw fatal_error{parsed.fault};
  return parsed;
}

std::vector<std::string> level_texture_names(const std::string& path) {
  const unique_fd file = open_regular_file(path);
  if (!file) throw fatal_error{"Error reading file."};
  std::vector<std::string> names;
  const level_record parsed = parse_level_file(
      file.get(), [&names](box_record& record) { add_texture_name(names, record); });
  if (!parsed.signature) throw fatal_error{invalid_level_message()};
  if (!parsed.fault.empty()) throw fatal_error{parsed.fault};
  return names;
}

level_record parse_level_bytes(const std::string& bytes) {
  level_record parsed = parse_level(bytes);
  if (!parsed.signature) throw fatal_error{invalid_level_message()};
  if (!parsed.fault.empty()) throw fatal_error{parsed.fault};
  return parsed;
}

}  // namespace veltrask::tool
