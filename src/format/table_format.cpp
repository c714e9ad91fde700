/*
 * Converts a level's score table between file bytes and an array in memory, and edits that array.
 * Nothing here opens a file: a caller takes the path from highscore_file_name, passes the bytes
 * through parse_highscore_table, changes the table and turns it back with
 * serialize_highscore_table. Insertion and removal shift entries without sorting, so they rely on
 * a table that is already best first.
 */
#include "format/table_format.h"

#include <cstring>
#include <string_view>

#include "format/byte_order.h"

namespace veltrask {

namespace {

highscore_entry make_entry(const char* name, float entry_score) {
  highscore_entry entry{};
  // At most 20 bytes of the name, zero-filled behind it.
  const std::string_view text(name, strnlen(name, highscore_name_size));
  text.copy(entry.name.data(), highscore_name_size);
  entry.score = entry_score;
  return entry;
}

}  // namespace

std::string highscore_file_name(const std::string& level_path) {
  // Only the last path component names the table; the folders stay as they are.
  const std::size_t slash = level_path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  // Leading dots are skipped, then the name ends at its first remaining dot, not its last:
  // "a/..one.two.lvl" gives "a/one.hgh", and a name of dots alone gives ".hgh".
  std::size_t first = level_path.find_first_not_of('.', base);
  if (first == std::string::npos) first = level_path.size();
  std::size_t last = level_path.find('.', first);
  if (last == std::string::npos) last = level_path.size();
  return level_path.substr(0, base) + level_path.substr(first, last - first) + ".hgh";
}

highscore_table parse_highscore_table(const unsigned char* bytes, std::size_t size) {
  unsigned char whole[highscore_file_size] = {};
  // The zeros stay behind a short file: with 30 bytes, record 0 is whole and record 1 has 6 name
  // bytes and score 0.
  std::memcpy(whole, bytes, size < highscore_file_size ? size : highscore_file_size);
  highscore_table table{};
  for (std::size_t i = 0; i < highscore_entries; ++i) {
    const unsigned char* record = whole + i * highscore_record_size;
    std::memcpy(table[i].name.data(), record, highscore_name_size);
    table[i].score = get_float_le(record + highscore_name_size);
  }
  return table;
}

std::string serialize_highscore_table(const highscore_table& table) {
  std::string bytes;
  bytes.reserve(highscore_file_size);
  for (const highscore_entry& entry : table) {
    bytes.append(entry.name.data(), highscore_name_size);
    put_float_le(bytes, entry.score);
  }
  return bytes;
}

highscore_table new_highscore_table(const char* name, float new_score) {
  highscore_table table{};
  table[0] = make_entry(name, new_score);
  for (std::size_t i = 1; i < highscore_entries; ++i) {
    table[i] = make_entry(highscore_filler_name, 0.0F);
  }
  return table;
}

bool insert_highscore(highscore_table& table, const char* name, float new_score) {
  for (std::size_t i = 0; i < highscore_entries; ++i) {
    if (new_score > table[i].score) {
      // Runs from the back so that each entry is copied before it is overwritten.
      for (std::size_t j = highscore_entries - 1; j > i; --j) table[j] = table[j - 1];
      table[i] = make_entry(name, new_score);
      return true;
    }
  }
  return false;
}

int find_highscore(const highscore_table& table, const char* name, float score) {
  // Cutting and zero-filling the name as insertion does lets all 20 bytes be compared, so an
  // overlong name still matches its stored form.
  const highscore_entry mine = make_entry(name, score);
  for (std::size_t i = 0; i < highscore_entries; ++i) {
    if (table[i].name == mine.name && table[i].score == score) return static_cast<int>(i);
  }
  return -1;
}

bool remove_highscore(highscore_table& table, const char* name, float score) {
  const int found = find_highscore(table, name, score);
  if (found < 0) return false;
  for (auto i = static_cast<std::size_t>(found); i + 1 < highscore_entries; ++i) {
    table[i] = table[i + 1];
  }
  table[highscore_entries - 1] = highscore_entry{};
  return true;
}

}  // namespace veltrask
