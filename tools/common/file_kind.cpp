/*
 * Guesses a file's kind from its bytes and raises an error when the guess contradicts what a
 * command expects. refuse_other_kind takes the kind from sniff_file, lets vague answers and the
 * expected family pass, and words its message with kind_text and use_of. The first test in
 * sniff_file that matches wins, so their order is part of the result.
 */
#include "common/file_kind.h"

#include <cstdint>
#include <cstring>

#include "core/error.h"
#include "format/byte_order.h"
#include "format/level_format.h"
#include "format/table_format.h"

namespace veltrask::tool {

namespace {

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// Does no bounds check: callers test the size first, as for "BM", where 6 bytes cover offsets 2 to
// 5.
std::uint32_t le32(std::string_view bytes, std::size_t at) {
  return get_u32_le(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}

// Text: no control bytes but tab, line ends and form feed, in its first 64 KiB.
bool looks_like_text(std::string_view bytes) {
  for (const char c : bytes.substr(0, 64 * 1024)) {
    // Plain char may be signed: without the cast a UTF-8 byte such as 0xC3 could be negative and
    // count as a control byte. Bytes from 0x80 up pass as text.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') return false;
    if (byte == 0x7F) return false;
  }
  return true;
}

// Ten entries, each with a NUL within its 20-byte name.
bool looks_like_table(std::string_view bytes) {
  // The exact size comes first because substr throws when it starts beyond the end.
  if (bytes.size() != highscore_file_size) return false;
  for (std::size_t entry = 0; entry < highscore_entries; ++entry) {
    const std::string_view name = bytes.substr(entry * highscore_record_size, highscore_name_size);
    if (name.find('\0') == std::string_view::npos) return false;
  }
  return true;
}

// Kinds that are told apart by the same command: a level source may be any text.
bool same_family(file_kind a, file_kind b) {
  const auto picture = [](file_kind kind) {
    return kind == file_kind::png || kind == file_kind::jpeg || kind == file_kind::other_picture;
  };
  return a == b || (picture(a) && picture(b));
}

// The closing clause of the refusal. The kinds that fall to the empty default are those
// refuse_other_kind has already let through.
std::string use_of(file_kind kind, const std::string& name) {
  switch (kind) {
    case file_kind::level:
      return "'dump', 'check' and 'render' take it";
    case file_kind::level_source:
      return "make a level file of it with 'veltrask3d-level build " + name + " -o LEVEL.lvl'";
    case file_kind::png:
    case file_kind::jpeg:
    case file_kind::other_picture:
      return "make a texture of it with 'veltrask3d-level texture " + name + " -o TEXTURE.rgb'";
    case file_kind::table:
      return "'veltrask3d-level scores " + name + "' prints it";
    case file_kind::texture:
      return "a level's box shows it; 'texture' makes one from a picture";
    default:
      return "";
  }
}

file_kind sniff_file(std::string_view bytes) {
  if (bytes.empty()) return file_kind::empty;
  if (bytes.size() >= level_signature_size && le32(bytes, 0) == level_signature_bits) {
    return file_kind::level;
  }
  if (starts_with(bytes, "\x89PNG\r\n\x1A\n")) return file_kind::png;
  if (starts_with(bytes, "\xFF\xD8\xFF")) return file_kind::jpeg;
  // Two letters are weak evidence, so "BM" counts only when the little-endian size at offset 2
  // equals the real length; a text that merely begins with "BM" goes on to the later tests.
  if (starts_with(bytes, "GIF87a") || starts_with(bytes, "GIF89a") ||
      (starts_with(bytes, "BM") && bytes.size() >= 6 && le32(bytes, 2) == bytes.size())) {
    return file_kind::other_picture;
  }
  if (looks_like_table(bytes)) return file_kind::table;
  const bool text = looks_like_text(bytes);
  // The markers are searched for in all the bytes, but only once the start has passed as text.
  if (text && (bytes.find("[course]") != std::string_view::npos ||
               bytes.find("[[box]]") != std::string_view::npos)) {
    return file_kind::level_source;
  }
  // Raw pixels have no signature, so the length alone decides, after the stronger tests. A level
  // source of exactly this length stays a source, while other text of this length is called a
  // texture.
  if (bytes.size() == level_texture_bytes) return file_kind::texture;
  return text ? file_kind::text : file_kind::unknown;
}

// "a level file", "a PNG picture", ...
std::string kind_text(file_kind kind) {
  switch (kind) {
    case file_kind::empty:
      return "an empty file";
    case file_kind::level:
      return "a level file";
    case file_kind::level_source:
      return "a TOML level description";
    case file_kind::text:
      return "a text file";
    case file_kind::png:
      return "a PNG picture";
    case file_kind::jpeg:
      return "a JPEG picture";
    case file_kind::other_picture:
      return "a picture";
    case file_kind::table:
      return "a ten-best table";
    case file_kind::texture:
      return "a raw texture (196,608 bytes)";
    case file_kind::unknown:
      break;
  }
  return "an unknown kind of file";
}

}  // namespace

void refuse_other_kind(std::string_view bytes, file_kind expected, const std::string& name,
                       const std::string& command) {
  const file_kind kind = sniff_file(bytes);
  switch (kind) {
    // Too vague to contradict the expected kind. A level description with neither marker is
    // sniffed as plain text, for example, and must still reach its reader.
    case file_kind::unknown:
    case file_kind::empty:
    case file_kind::text:
      return;
    default:
      break;
  }
  // A JPEG where a PNG is expected passes here, since the picture kinds form one family.
  if (same_family(kind, expected)) return;
  const std::string wanted =
      same_family(expected, file_kind::png) ? "a PNG or JPEG picture" : kind_text(expected);
  error(name + ": this looks like " + kind_text(kind) + ", not " + wanted + ", which '" + command +
        "' expects; " + use_of(kind, name));
}

}  // namespace veltrask::tool
