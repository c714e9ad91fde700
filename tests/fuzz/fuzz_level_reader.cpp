// Level files of any bytes, read by the game's parser: each must parse whole, or stop with one of
// the reader's messages, and keep no more records than the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "format/level_format.h"

namespace {

bool known_message(const std::string& message) {
  static const std::string messages[] = {
      "Error reading file (read_vertex failed)",
      "Error reading file (read_rectangle failed)",
      "Error reading file (read_quad_info failed)",
  };
  for (const std::string& known : messages) {
    if (message == known) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrask;
  const level_record level =
      parse_level(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!level.signature) return 0;
  if (!level.fault.empty() && !known_message(level.fault)) std::abort();
  if (!level.fault.empty()) return 0;
  // Every record takes at least its header byte after the course box.
  const std::size_t records_at_most =
      size - (level_signature_size + level_start_size + box_body_size);
  if (level.records.size() > records_at_most) std::abort();
  for (const box_record& record : level.records) {
    // The name field is 15 bytes: a longer name means the reader ran past it.
    if (record.name_field.size() > texture_name_size) std::abort();
  }
  // A file read to its end is the records as read: written again, it is the same bytes.
  if (level_bytes(level) != std::string_view(reinterpret_cast<const char*>(data), size)) {
    std::abort();
  }
  return 0;
}
