#include "source/level_source.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

#include "common/file_kind.h"
#include "common/number_text.h"
#include "common/tool_files.h"
#include "core/error.h"
#include "format/level_format.h"
#include "source/box_shading.h"

namespace veltrask::tool {

namespace {

constexpr float white[3] = {1, 1, 1};

// ---- Reading -------------------------------------------------------------------------------

// toml++ reads a dotted key by recursion, and tens of thousands of parts overflow the stack: its
// own limit (TOML_MAX_NESTED_VALUES, 256, fixed when the library was built) covers only arrays
// and inline tables within each other. No level needs more than a few of either, so deeper text
// is refused before the parser sees it, with its line.
constexpr int deepest_key = 64;      // parts of one dotted key, or of a [table.header]
constexpr int deepest_nesting = 64;  // arrays and inline tables within each other

// toml++ keeps every key, value, array and table as a node of its own, so a description of many
// tiny values takes 40 times its size in memory, a dotted key more. Before parsing, the nodes are
// counted at these sizes (a little above what toml++ takes for each, with the allocator's share),
// and a description whose nodes would take more than `tree_bytes_per_byte` times its size, plus
// `tree_bytes_free`, is refused. A `dump` comes to about 17 times its size.
constexpr std::size_t value_node_bytes = 80;   // a number, boolean, date or string
constexpr std::size_t key_node_bytes = 128;    // a key in its table
constexpr std::size_t table_node_bytes = 160;  // a table: a header, { }, or a dotted key's part
constexpr std::size_t array_node_bytes = 96;
constexpr std::size_t tree_bytes_per_byte = 20;
constexpr std::size_t tree_bytes_free = std::size_t{16} << 20U;

// Where a string starting at `at` (a quote) ends: one past its closing quote, or at the newline
// or end that leaves a one-line string unended (the parser reports it there). TOML's four kinds:
// "basic" with backslash escapes, 'literal' without, and their multi-line forms in three quotes,
// which end at the first run of three or more quotes, taking up to two of the run's quotes in.
std::size_t string_end(const std::string& text, std::size_t at, std::size_t& line) {
  const char quote = text[at];
  const bool escapes = quote == '"';
  if (text.compare(at, 3, std::string(3, quote)) != 0) {
    for (++at; at < text.size() && text[at] != quote && text[at] != '\n'; ++at) {
      if (escapes && text[at] == '\\') ++at;  // an escape, perhaps of the quote
    }
    return at < text.size() && text[at] == quote ? at + 1 : at;
  }
  for (at += 3; at < text.size();) {
    if (text[at] == quote) {
      std::size_t run = 0;
      while (at < text.size() && text[at] == quote && run < 5) ++at, ++run;
      if (run >= 3) return at;
      continue;
    }
    if (text[at] == '\n') ++line;
    if (escapes && text[at] == '\\' && at + 1 < text.size()) {
      ++at;
      if (text[at] == '\n') ++line;
    }
    ++at;
  }
  return at;
}

// What the walk over a description has seen so far.
struct text_scan {
  std::size_t line = 1;
  int parts = 0;               // dots since the last '=', ',', bracket or brace
  std::string open;            // the brackets and braces open: '[' array, '{' table, 'h' header
  bool key = true;             // a word or string here is a key
  bool in_word = false;        // within a bare word or number
  std::size_t tree_bytes = 0;  // what the parser's nodes will take
};

// A character of a bare key, a number or another bare value.
bool word_character(char c) {
  return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '#' && c != '"' && c != '\'' &&
         c != '.' && c != '=' && c != ',' && c != '[' && c != ']' && c != '{' && c != '}';
}

// One step of the walk at `text[at]`, outside strings: a line's end, a comment (skipped to its
// end), a dot, a bracket or brace, '=' or ','. What is too deep there, or nothing.
std::string scan_mark(const std::string& text, std::size_t& at, text_scan& scan) {
  const char c = text[at];
  if (c == '\n') {
    ++scan.line;
    if (scan.open.empty()) scan.key = true;
  } else if (c == '#') {
    while (at + 1 < text.size() && text[at + 1] != '\n') ++at;
  } else if (c == '.') {
    if (scan.key) scan.tree_bytes += table_node_bytes;
    if (++scan.parts >= deepest_key) {
      return "a dotted key of more than " + std::to_string(deepest_key) + " parts";
    }
  } else if (c == '[' || c == '{') {
    const bool header =
        c == '[' && scan.key && (scan.open.empty() || (scan.open == "h" && text[at - 1] == '['));
    scan.open += header ? 'h' : c;
    scan.tree_bytes += c == '[' && !header ? array_node_bytes : table_node_bytes;
    scan.key = header || c == '{';
    scan.parts = 0;
    if (scan.open.size() > static_cast<std::size_t>(deepest_nesting)) {
      return "more than " + std::to_string(deepest_nesting) +
             " arrays and inline tables within each other";
    }
  } else if (c == ']' || c == '}') {
    scan.parts = 0;
    if (!scan.open.empty()) scan.open.pop_back();
    scan.key = !scan.open.empty() && scan.open.back() == 'h';
  } else if (c == '=') {
    scan.parts = 0;
    scan.key = false;
  } else if (c == ',') {
    scan.parts = 0;
    scan.key = !scan.open.empty() && scan.open.back() == '{';
  }
  return {};
}

// Walks the text with TOML's rules for strings and comments, the only places where brackets,
// braces, dots and quotes are not what they seem. Outside them it counts the dots since the last
// '=', ',', bracket or brace (the parts of a dotted key, and a few in numbers: never fewer than
// the parser reads) and the depth of brackets and braces, and it adds up the nodes the parser
// will make, telling keys (before '=', in a [header], after '{' or a ',' within braces) from
// values. Fails with the line of the first key or nesting too deep, or when the nodes would take
// too much memory for the text's size.
void refuse_deep_text(const std::string& text, const std::string& name) {
  text_scan scan;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const bool word = word_character(c);
    if (word && !scan.in_word) scan.tree_bytes += scan.key ? key_node_bytes : value_node_bytes;
    // In a value a dot belongs to the number; in a key it separates parts.
    scan.in_word = word || (c == '.' && scan.in_word && !scan.key);
    if (c == '"' || c == '\'') {
      const std::size_t end = string_end(text, i, scan.line);
      scan.tree_bytes += (scan.key ? key_node_bytes : value_node_bytes) + (end - i);
      i = end;
      continue;
    }
    if (const std::string too_deep = scan_mark(text, i, scan); !too_deep.empty()) {
      error(name + ":" + std::to_string(scan.line) + ": " + too_deep +
            "; a level description never needs that many, so the tool does not read it");
    }
    ++i;
  }
  if (scan.tree_bytes > tree_bytes_per_byte * text.size() + tree_bytes_free) {
    error(name + ": its keys, values, arrays and tables would take about " +
          std::to_string(scan.tree_bytes >> 20U) + " MiB to read, more than " +
          std::to_string(tree_bytes_per_byte) + " times its " + std::to_string(text.size()) +
          " bytes; a level description never holds so many in so little text, so the tool "
          "does not read it");
  }
}

// Floats at or beyond this overflow to infinity when rounded to single precision.
constexpr double float_overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103

std::string hex_byte(unsigned value) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {digits[(value >> 4U) & 0xFU], digits[value & 0xFU]};
}

std::string ordinal_box(std::size_t index) {
  return "box " + std::to_string(index + 1);
}

// Everything that reads the description reports through here, with the place in the file.
struct source_reader {
  std::string path;

  [[noreturn]] void fail_at(const toml::source_region& where, const std::string& message) const {
    error(path + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column) +
          ": " + message);
  }
  [[noreturn]] void fail(const toml::node& node, const std::string& message) const {
    fail_at(node.source(), message);
  }

  // Refuses keys the table may not hold: a misspelt key must not pass unnoticed.
  void only_keys(const toml::table& table, std::initializer_list<std::string_view> allowed,
                 const std::string& what) const {
    for (auto&& [key, node] : table) {
      bool known = false;
      std::string list;
      for (const std::string_view name : allowed) {
        known = known || key.str() == name;
        list += list.empty() ? "" : ", ";
        list += name;
      }
      if (!known) {
        std::string message = "unknown key '" + std::string(key.str()) + "' in " + what;
        message += " (it may hold: " + list + ")";
        fail_at(key.source(), message);
      }
    }
  }

  const toml::node& need(const toml::table& table, std::string_view key,
                         const std::string& what) const {
    const toml::node* node = table.get(key);
    if (node == nullptr) fail(table, what + " needs '" + std::string(key) + "'");
    return *node;
  }

  const toml::array& array_of(const toml::node& node, std::size_t size,
                              const std::string& what) const {
    const toml::array* array = node.as_array();
    if (array == nullptr || array->size() != size) {
      fail(node, what + " must be an array of " + std::to_string(size) + " values");
    }
    return *array;
  }

  float number_at(const toml::node& node, const std::string& what) const {
    double value = 0;
    if (const auto* integer = node.as_integer()) {
      value = static_cast<double>(integer->get());
    } else if (const auto* floating = node.as_floating_point()) {
      value = floating->get();
    } else if (const auto* text = node.as_string()) {
      return float_bits(node, text->get(), what);
    } else {
      fail(node, what + " must be a number");
    }
    if (std::isfinite(value) && std::fabs(value) >= float_overflow) {
      fail(node, what + " is beyond the range of a single-precision float");
    }
    return static_cast<float>(value);
  }

  // "0x" and 8 hex digits: a float given by its bits, for NaNs with payloads and the like.
  float float_bits(const toml::node& node, const std::string& text, const std::string& what) const {
    std::uint32_t bits = 0;
    const char* begin = text.data() + 2;
    const char* end = text.data() + text.size();
    const bool prefixed = text.size() == 10 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    if (!prefixed || std::from_chars(begin, end, bits, 16).ptr != end) {
      fail(node, what + " must be a number, or \"0x\" and 8 hex digits giving a float's bits");
    }
    return std::bit_cast<float>(bits);
  }

  void numbers(const toml::node& node, float* out, std::size_t count,
               const std::string& what) const {
    const toml::array& array = array_of(node, count, what);
    for (std::size_t i = 0; i < count; ++i) out[i] = number_at(array[i], what);
  }

  // A range [low, high] of the simple form.
  void range(const toml::node& node, float out[2], const std::string& what) const {
    numbers(node, out, 2, what);
    if (!(out[0] <= out[1])) {
      fail(node, what + " must run from low to high, not [" + number(out[0]) + ", " +
                     number(out[1]) + "]");
    }
  }

  void colour(const toml::node& node, float rgb[3], const std::string& what) const {
    if (const auto* text = node.as_string()) {
      const std::string& hex = text->get();
      bool good = hex.size() == 7 && hex[0] == '#';
      for (int k = 0; good && k < 3; ++k) {
        unsigned value = 0;
        const char* begin = hex.data() + 1 + 2 * k;
        good = std::from_chars(begin, begin + 2, value, 16).ptr == begin + 2;
        rgb[k] = static_cast<float>(value / 255.0);
      }
      if (!good) fail(node, what + " must be \"#rrggbb\" or three numbers, not \"" + hex + "\"");
      return;
    }
    if (node.as_array() == nullptr) fail(node, what + " must be \"#rrggbb\" or three numbers");
    numbers(node, rgb, 3, what);
  }

  // The raw body: bounds, every corner and every corner's colour.
  void raw_body(const toml::table& table, box_body& box, const std::string& what) const {
    float bounds[6];
    numbers(need(table, "bounds", what), bounds, 6, what + " bounds");
    box.min_x = bounds[0];
    box.max_x = bounds[1];
    box.min_y = bounds[2];
    box.max_y = bounds[3];
    box.min_z = bounds[4];
    box.max_z = bounds[5];
    const toml::array& corners = array_of(need(table, "corners", what), 6, what + " corners");
    const toml::array& colours = array_of(need(table, "colors", what), 6, what + " colors");
    for (std::size_t face = 0; face < 6; ++face) {
      const std::string where = what + " face " + std::to_string(face);
      const toml::array& face_corners = array_of(corners[face], 4, where + " corners");
      const toml::array& face_colours = array_of(colours[face], 4, where + " colors");
      for (std::size_t corner = 0; corner < 4; ++corner) {
        numbers(face_corners[corner], box.vertex[face][corner], 3, where + " corner");
        numbers(face_colours[corner], box.color[face][corner], 3, where + " colour");
      }
    }
  }

  // `shade`: true, false, "height" or "distance"; `fallback` where the table has none.
  shading shade_of(const toml::table& table, shading fallback, const std::string& what) const {
    const toml::node* node = table.get("shade");
    if (node == nullptr) return fallback;
    if (const auto* flag = node->as_boolean()) return flag->get() ? shading::faces : shading::none;
    if (const auto* text = node->as_string()) {
      if (text->get() == "height") return shading::height;
      if (text->get() == "distance") return shading::distance;
    }
    fail(*node, what + " shade must be true, false, \"height\" or \"distance\"");
  }

  box_body simple_body(const toml::table& table, const float default_rgb[3],
                       const std::string& what) const {
    float x[2];
    float y[2];
    float d[2];
    range(need(table, "x", what), x, what + " x");
    range(need(table, "height", what), y, what + " height");
    range(need(table, "distance", what), d, what + " distance");
    float rgb[3] = {default_rgb[0], default_rgb[1], default_rgb[2]};
    if (const toml::node* node = table.get("color")) colour(*node, rgb, what + " color");
    return box_from_ranges(x, y, d, rgb);
  }

  std::string texture_name(const toml::node& node, const std::string& what) const {
    const auto* text = node.as_string();
    if (text == nullptr) fail(node, what + " texture must be a file name in quotes");
    const std::string& name = text->get();
    if (name.empty()) fail(node, what + " texture must name a file, not be empty");
    if (name.find('\0') != std::string::npos) {
      fail(node, what + " texture holds a NUL byte, which would end the name the game opens;" +
                     " give the stored bytes with texture_field instead");
    }
    if (name.size() > texture_name_size) {
      fail(node, what + " texture \"" + name + "\" is " + std::to_string(name.size()) +
                     " bytes; a level file holds 15 at most");
    }
    std::string field = name;
    field.resize(texture_name_size, '\0');
    return field;
  }

  std::string texture_field(const toml::node& node, const std::string& what) const {
    const auto* text = node.as_string();
    std::string field;
    bool good = text != nullptr && text->get().size() % 2 == 0 &&
                text->get().size() <= 2 * texture_name_size;
    for (std::size_t i = 0; good && i < text->get().size(); i += 2) {
      unsigned value = 0;
      const char* begin = text->get().data() + i;
      good = std::from_chars(begin, begin + 2, value, 16).ptr == begin + 2;
      field.push_back(static_cast<char>(value));
    }
    if (!good) fail(node, what + " texture_field must be up to 15 bytes in hex, like \"4142\"");
    return field;
  }

  // A box of the simple form; a coloured one shaded as it says, else as the level says.
  box_record simple_record(const toml::table& table, const std::string& what, shading level_shade,
                           const box_body& course) const {
    only_keys(table, {"x", "height", "distance", "color", "texture", "shade"}, what);
    box_record record;
    const shading shade = shade_of(table, level_shade, what);
    if (const toml::node* name = table.get("texture")) {
      // The game draws a textured box without its colours: there is nothing to shade.
      if (shade != shading::none && table.get("shade") != nullptr) {
        fail(*table.get("shade"), what + " is textured: the game draws no colour to shade");
      }
      record.header = QUAD_TXTR;
      record.name_field = texture_name(*name, what);
      record.box = simple_body(table, white, what);
    } else {
      if (table.get("color") == nullptr) fail(table, what + " needs a 'color' or a 'texture'");
      record.header = QUAD_COLOR;
      record.box = simple_body(table, white, what);
      shade_box(record.box, shade, course, false);
    }
    return record;
  }

  box_record raw_record(const toml::table& table, const std::string& what) const {
    const toml::node& header_node = need(table, "header", what);
    const auto* header = header_node.as_integer();
    if (header == nullptr || header->get() < 0 || header->get() > 255) {
      fail(header_node, what + " header must be a byte, 0 to 255 (0x00 to 0xFF)");
    }
    box_record record;
    record.header = static_cast<unsigned char>(header->get());
    const bool colour = (record.header & QUAD_COLOR) != 0;
    const bool textured = record.textured();
    const std::string kind = what + " (header 0x" + hex_byte(record.header) + ")";
    if (colour && textured) {
      only_keys(table,
                {"header", "bounds", "corners", "colors", "texture", "texture_field", "first"},
                kind);
      const toml::node& first = need(table, "first", kind);
      if (first.as_table() == nullptr) fail(first, kind + " first must be a table");
      only_keys(*first.as_table(), {"bounds", "corners", "colors"}, what + " first");
      record.colour_box = std::make_unique<box_body>();
      raw_body(*first.as_table(), *record.colour_box, what + " first");
    } else if (textured) {
      only_keys(table, {"header", "bounds", "corners", "colors", "texture", "texture_field"}, kind);
    } else if (colour) {
      only_keys(table, {"header", "bounds", "corners", "colors"}, kind);
    } else {
      only_keys(table, {"header"}, kind + ", which holds no box,");
      return record;
    }
    raw_body(table, record.box, what);
    if (textured) {
      const toml::node* name = table.get("texture");
      const toml::node* field = table.get("texture_field");
      if ((name == nullptr) == (field == nullptr)) {
        fail(table, kind + " needs one of 'texture' and 'texture_field'");
      }
      record.name_field = name != nullptr ? texture_name(*name, what) : texture_field(*field, what);
    }
    return record;
  }
};

// ---- Writing -------------------------------------------------------------------------------

// The shortest text that reads back to the same float; NaNs, and anything the shortest text
// would not give back, as their bits.
std::string float_text(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto as_bits = [bits] { return fmt::format("\"0x{:08X}\"", bits); };
  if (std::isnan(value)) return as_bits();
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  // TOML reads digits alone as an integer, and -0 as 0.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  if (std::bit_cast<std::uint32_t>(static_cast<float>(std::strtod(text.c_str(), nullptr))) !=
      bits) {
    return as_bits();
  }
  return text;
}

std::string floats_text(const float* values, std::size_t count) {
  std::string text = "[";
  for (std::size_t i = 0; i < count; ++i) text += (i == 0 ? "" : ", ") + float_text(values[i]);
  return text + "]";
}

bool same_bits(const void* a, const void* b, std::size_t size) {
  return std::memcmp(a, b, size) == 0;
}

// "#rrggbb" when every component is a whole number of 255ths, as `build` reads it.
std::string colour_text(const float rgb[3]) {
  std::string hex = "\"#";
  for (int k = 0; k < 3; ++k) {
    const long level =
        std::lround(std::isfinite(rgb[k]) ? std::clamp(rgb[k] * 255.0, -1.0, 256.0) : -1.0);
    const float exact = static_cast<float>(static_cast<double>(level) / 255.0);
    if (level < 0 || level > 255 || !same_bits(&exact, &rgb[k], sizeof exact)) {
      return floats_text(rgb, 3);
    }
    hex += hex_byte(static_cast<unsigned>(level));
  }
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex + "\"";
}

// The ranges of a box that the simple form gives back bit for bit, if it is such a box.
struct plain_ranges {
  float x[2];
  float y[2];
  float d[2];
  float rgb[3];
};

bool plain_form(const box_body& box, plain_ranges& ranges) {
  ranges = {{box.min_x, box.max_x}, {box.min_y, box.max_y}, {box.min_z, box.max_z}, {}};
  for (int k = 0; k < 3; ++k) ranges.rgb[k] = box.color[0][0][k];
  for (const float* range : {ranges.x, ranges.y, ranges.d}) {
    if (!(range[0] <= range[1])) return false;
  }
  const box_body plain = box_from_ranges(ranges.x, ranges.y, ranges.d, ranges.rgb);
  return same_bits(plain.vertex, box.vertex, sizeof box.vertex) &&
         same_bits(plain.color, box.color, sizeof box.color);
}

// A name the simple form can carry: printable ASCII, at least one byte, then NULs to the full 15
// bytes.
bool plain_name(const std::string& field) {
  if (field.size() != texture_name_size) return false;
  const std::size_t end = field.find('\0');
  if (end == 0) return false;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto c = static_cast<unsigned char>(field[i]);
    if (i < end ? (c < 0x20 || c > 0x7E) : c != 0) return false;
  }
  return true;
}

std::string string_text(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string simple_text(const plain_ranges& ranges, bool with_colour) {
  std::string text = "x = " + floats_text(ranges.x, 2) + "\n";
  text += "height = " + floats_text(ranges.y, 2) + "\n";
  text += "distance = " + floats_text(ranges.d, 2) + "\n";
  if (with_colour) text += "color = " + colour_text(ranges.rgb) + "\n";
  return text;
}

std::string raw_body_text(const box_body& box) {
  const float bounds[6] = {box.min_x, box.max_x, box.min_y, box.max_y, box.min_z, box.max_z};
  std::string text = "bounds = " + floats_text(bounds, 6) + "\n";
  for (const bool corners : {true, false}) {
    text += corners ? "corners = [\n" : "colors = [\n";
    for (int face = 0; face < 6; ++face) {
      text += "  [";
      for (int corner = 0; corner < 4; ++corner) {
        const float* values = corners ? box.vertex[face][corner] : box.color[face][corner];
        text += (corner == 0 ? "" : ", ") + floats_text(values, 3);
      }
      text += "],\n";
    }
    text += "]\n";
  }
  return text;
}

std::string hex_text(const std::string& bytes) {
  std::string text = "\"";
  for (const char c : bytes) text += hex_byte(static_cast<unsigned char>(c));
  return text + "\"";
}

std::string record_text(const box_record& record) {
  plain_ranges ranges{};
  const bool plain = plain_form(record.box, ranges);
  if (record.header == QUAD_COLOR && plain) return simple_text(ranges, true);
  if (record.header == QUAD_TXTR && plain && plain_name(record.name_field)) {
    const bool white_box = same_bits(ranges.rgb, white, sizeof white);
    return simple_text(ranges, !white_box) + "texture = " + string_text(record.texture_name()) +
           "\n";
  }

  std::string text = "header = 0x" + hex_byte(record.header) + "\n";
  const bool colour = (record.header & QUAD_COLOR) != 0;
  if (!colour && !record.textured()) return text;
  text += raw_body_text(record.box);
  if (record.textured()) {
    text += plain_name(record.name_field) ? "texture = " + string_text(record.texture_name()) + "\n"
                                          : "texture_field = " + hex_text(record.name_field) + "\n";
  }
  if (colour && record.textured()) {
    text += "[box.first]  # the colour body, overwritten by the textured one\n";
    text += raw_body_text(record.colour_body());
  }
  return text;
}

}  // namespace

level_record parse_level_source(const std::string& path, std::vector<std::size_t>* box_lines) {
  const std::string name = input_name(path);
  const source_reader reader{name};
  toml::table root;
  {
    const std::string text = read_input(path, source_input);
    refuse_other_kind(text, file_kind::level_source, name, "build");
    refuse_deep_text(text, name);
    try {
      root = toml::parse(text, name);
    } catch (const toml::parse_error& fault) {
      reader.fail_at(fault.source(), std::string(fault.description()));
    }
  }  // the nodes keep no reference to the text

  // Each part is read on its own: a mistake in one is kept and the next part read, so that an
  // author sees every mistake in one run.
  source_faults faults;
  const auto read_part = [&faults](auto&& part) {
    try {
      part();
    } catch (const fatal_error& fault) {
      faults.each.push_back(fault.message);
    }
  };
  read_part([&] { reader.only_keys(root, {"start", "shade", "course", "box"}, "the level"); });
  shading level_shade = shading::none;
  read_part([&] { level_shade = reader.shade_of(root, shading::none, "the level"); });
  level_record level;
  read_part([&] {
    if (const toml::node* start = root.get("start")) {
      reader.numbers(*start, level.start, 3, "start");
    }
  });

  read_part([&] {
    const toml::node& course_node = reader.need(root, "course", "the level");
    const toml::table* course = course_node.as_table();
    if (course == nullptr) reader.fail(course_node, "course must be a table: [course]");
    if (course->contains("bounds")) {
      reader.only_keys(*course, {"bounds", "corners", "colors"}, "the raw course");
      reader.raw_body(*course, level.course, "the course");
    } else {
      reader.only_keys(*course, {"x", "height", "distance", "color", "shade"}, "the course");
      level.course = reader.simple_body(*course, white, "the course");
      const box_body bounds = level.course;
      shade_box(level.course, reader.shade_of(*course, level_shade, "the course"), bounds, true);
    }
  });

  const auto throw_faults = [&faults, &name] {
    if (faults.each.empty()) return;
    // In the file's order: by line, then column, as each message begins after the file's name.
    const auto place = [&name](const std::string& fault) {
      std::pair<unsigned long, unsigned long> at{0, 0};
      if (fault.rfind(name + ":", 0) != 0) return at;
      char* end = nullptr;
      at.first = std::strtoul(fault.c_str() + name.size() + 1, &end, 10);
      if (*end == ':') at.second = std::strtoul(end + 1, nullptr, 10);
      return at;
    };
    std::stable_sort(
        faults.each.begin(), faults.each.end(),
        [&place](const std::string& a, const std::string& b) { return place(a) < place(b); });
    for (const std::string& fault : faults.each) {
      faults.message += (faults.message.empty() ? "" : "\n") + fault;
    }
    throw faults;
  };
  const toml::node* boxes_node = root.get("box");
  const toml::array* boxes = boxes_node != nullptr ? boxes_node->as_array() : nullptr;
  if (boxes_node != nullptr && (boxes == nullptr || !boxes->is_array_of_tables())) {
    read_part([&] { reader.fail(*boxes_node, "box must be an array of tables: [[box]]"); });
    boxes = nullptr;
  }
  if (boxes != nullptr) {
    // Room once, not doubling with the old copy held: for every record, and for a whole record
    // for each that holds a box (a raw record whose header has neither bit holds none).
    std::size_t with_box = 0;
    for (const toml::node& node : *boxes) {
      const std::optional<std::int64_t> header = (*node.as_table())["header"].value<std::int64_t>();
      if (!header || (*header & QUAD_BOTH) != 0) ++with_box;
    }
    level.records.reserve(boxes->size(), with_box);
    for (std::size_t i = 0; i < boxes->size(); ++i) {
      const toml::table& table = *(*boxes)[i].as_table();
      const std::string what = ordinal_box(i);
      if (box_lines != nullptr) box_lines->push_back(table.source().begin.line);
      read_part([&] {
        box_record record = table.contains("header")
                                ? reader.raw_record(table, what)
                                : reader.simple_record(table, what, level_shade, level.course);
        if (record.textured() && record.name_field.size() < texture_name_size &&
            i + 1 < boxes->size()) {
          reader.fail(table, what +
                                 ": a texture_field shorter than 15 bytes ends the file, so "
                                 "only the last box may have one");
        }
        // Once a mistake is found, the boxes after it are only checked.
        if (faults.each.empty()) level.records.push_back(std::move(record));
      });
    }
  }
  throw_faults();
  return level;
}

byte_pieces level_source_pieces(const level_record& level, const std::string& origin) {
  // A piece of some tens of boxes at a time, read from the list as it is walked.
  constexpr std::size_t piece_size = std::size_t{64} << 10U;
  struct walk {
    const level_record* level;
    std::string origin;
    record_list::const_iterator next;
    std::size_t index = 0;
    bool started = false;
    std::string text;
  };
  auto state = std::make_shared<walk>(walk{&level, origin, level.records.begin(), 0, false, {}});
  return [state](std::string_view& piece) {
    walk& at = *state;
    at.text.clear();
    if (!at.started) {
      at.started = true;
      at.text = "# Veltrask3D level, from " + at.origin + "\n";
      at.text += "start = " + floats_text(at.level->start, 3) + "\n\n[course]\n";
      plain_ranges ranges{};
      at.text += plain_form(at.level->course, ranges) ? simple_text(ranges, true)
                                                      : raw_body_text(at.level->course);
    }
    for (; at.next != at.level->records.end() && at.text.size() < piece_size; ++at.next) {
      at.text += "\n[[box]]  # " + ordinal_box(at.index++) + "\n" + record_text(*at.next);
    }
    piece = at.text;
    return !at.text.empty();
  };
}

std::string level_source_text(const level_record& level, const std::string& origin) {
  std::string text;
  const byte_pieces pieces = level_source_pieces(level, origin);
  std::string_view piece;
  while (pieces(piece)) text += piece;
  return text;
}

}  // namespace veltrask::tool
