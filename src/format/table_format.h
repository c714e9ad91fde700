// The ten-best table of a level: a binary file beside the level file.
//
// File layout: 10 records of 24 bytes, best first; each a 20-byte NUL-filled name and the score
// as a little-endian IEEE-754 single-precision float.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace veltrask {

inline constexpr std::size_t highscore_name_size = 20;
inline constexpr std::size_t highscore_record_size = 24;
inline constexpr std::size_t highscore_entries = 10;
inline constexpr std::size_t highscore_file_size = highscore_record_size * highscore_entries;
// Name of the filler records of a new table.
inline constexpr const char* highscore_filler_name = "Dravenkol";

struct highscore_entry {
  std::array<char, highscore_name_size> name;  // as stored: not always NUL-terminated
  float score;
};
using highscore_table = std::array<highscore_entry, highscore_entries>;

// Table file of a level: the level's name with its extension replaced by ".hgh", in the level's
// own folder ("levels/one.lvl" -> "levels/one.hgh", "random generated" -> "random generated.hgh").
std::string highscore_file_name(const std::string& level_path);

// The table of a file's first `size` bytes (up to the 240 of a whole table); records the bytes
// do not reach are empty names with score 0.
highscore_table parse_highscore_table(const unsigned char* bytes, std::size_t size);
std::string serialize_highscore_table(const highscore_table& table);

// A new table: the player first, then nine fillers with score 0.
highscore_table new_highscore_table(const char* name, float new_score);

// Puts the player in front of the first entry with a strictly smaller score; the last entry
// drops out. Returns false, leaving the table as it was, when the score beats no entry.
bool insert_highscore(highscore_table& table, const char* name, float new_score);

// Where `name`'s entry with `score` is, counted from 0, or -1 when there is none.
int find_highscore(const highscore_table& table, const char* name, float score);

// Takes `name`'s entry with `score` out of the table, moving the entries behind it up and leaving
// an empty last entry. False, leaving the table as it was, when there is no such entry.
bool remove_highscore(highscore_table& table, const char* name, float score);

}  // namespace veltrask
