// The ten-best table of a level: a binary file beside the level file.
//
// File layout: 10 records of 24 bytes, best first; each a 20-byte NUL-filled name and the score
// as a little-endian IEEE-754 single-precision float.
#pragma once

#include <array>
#include <chrono>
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

// A score on its way into the level's table for the player `highscorer`. The table is locked
// from the read to the write, so that games ending together all get in; the lock is only tried,
// never waited for, so that a game keeps its window answering while another program holds the
// table. The table keeps its links, owner and mode; it is replaced only once the new one is on
// disk whole, or, where it cannot be replaced (a folder the player may not write, other hard
// links, another player's table), written over in place. A table that cannot be read, or that the
// player may not write, ends the game and stays as it is.
struct table_entry {
  float new_score = 0.0F;
  bool moves_earlier = false;  // this game entered `earlier_score` before: that entry moves
  float earlier_score = 0.0F;
  std::chrono::steady_clock::time_point deadline{};  // the wait for the lock ends here
  bool started = false;                              // the first try has named the table
  std::string path;                                  // the table behind its links, once named
  bool through_link = false;                         // a link led to it
};

enum class entry_result {
  entered,      // the table is written, with the score in it
  not_entered,  // the table is written; the score beat no entry
  waiting,      // another program holds the table: try again later
  given_up,     // it held the table for the whole wait: nothing was written
};

// An entry of `new_score`, or, for a game that entered `earlier_score` already and ended again
// after a resume, its entry moved to `new_score` instead of a second one added. Its wait for the
// lock ends 10 s from now, other programs' relocks included.
table_entry start_table_entry(float new_score, const float* earlier_score);

// One try: creates the table if there is none, or enters the score when the lock is free.
entry_result try_table_entry(table_entry& entry);

// The same, waiting for the lock: true when the score entered the table. Ends the game when
// another program holds the table for the whole wait.
bool writehighscore(float new_score);
bool updatehighscore(float earlier_score, float new_score);

// Ends the game, before anything is written, when the level file would be its own table (a
// level named "x.hgh", or linked to that name).
void refuse_level_as_table(const std::string& level_path);

}  // namespace veltrask
