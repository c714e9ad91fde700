// The end-of-game write of the ten-best table: the lock, the first table, the replacement that
// keeps the table's owner and mode. The table's bytes are table_format.h's.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "format/table_format.h"

namespace veltrask {

// A score on its way into the level's table for the player `highscorer`. The table is locked
// from the read to the write, so that games ending together all get in; the lock is only tried,
// never waited for, so that a game keeps its window answering while another program holds the
// table. The table is the file under its own name, never one that a symbolic link or a second
// name (hard link) leads to: those end the game with the reason, and the file stays as it is.
// The table keeps its owner and mode; it is replaced only once the new one is on disk whole, or,
// where it cannot be replaced (a folder the player may not write, another player's table),
// written over in place. A table that cannot be read, or that the player may not write, ends the
// game and stays as it is.
struct table_entry {
  float new_score = 0.0F;
  bool moves_earlier = false;  // this game entered `earlier_score` before: that entry moves
  float earlier_score = 0.0F;
  std::chrono::steady_clock::time_point deadline{};  // the wait for the lock ends here
  bool started = false;                              // the first try has named the table
  std::string path;                                  // the table's name, once named
  int rank = 0;       // where the score entered the table, 1 for the best, once `entered`
  bool made = false;  // the try made the level's first table
};

enum class entry_result {
  entered,      // the table is written, with the score in it
  not_entered,  // the table is written; the score beat no entry
  waiting,      // another program holds the table: try again later
  given_up,     // it held the table for the whole wait: nothing was written
};

// How long an entry waits, in all, for other programs to let go of its table (their relocks
// included), and how often a waiting entry tries the lock again: the one measure of that wait,
// for the game's timer and loop and for programs without a loop alike.
inline constexpr std::chrono::seconds table_lock_wait{10};
inline constexpr std::chrono::milliseconds table_retry{10};

// An entry of `new_score`, or, for a game that entered `earlier_score` already (its best so far)
// and ended again after a resume, its one entry kept at the better of the two: moved up to
// `new_score` when that is higher, else left as it is. Its wait for the lock ends
// `table_lock_wait` from now.
table_entry start_table_entry(float new_score, const float* earlier_score);

// One try: creates the table if there is none, or enters the score when the lock is free.
entry_result try_table_entry(table_entry& entry);

// How a try of a recorded game went, for the same game flown again, which leaves the table alone.
enum class recorded_try : unsigned char {
  written = 0,   // the table was written (the score in it or not)
  made = 1,      // the level's first table was made
  given_up = 2,  // another program held the table for the whole wait
  waiting = 3,   // another program held the table then: the answer came later
};

// A try that writes nothing and prints what the recorded try printed: the table named at an
// entry's first try, then the first table's lines or the end of the write. `entered` is the
// recorded answer.
entry_result replay_table_entry(table_entry& entry, recorded_try recorded, bool entered);

// Keeps the score of an entry that gave up (or was given up) for the player's next game on the
// table, which enters it once it gets the table's lock: a file beside the table that only the
// player may read. False, with the system's reason in `why`, when it cannot be kept there.
bool keep_for_later(const table_entry& entry, std::string& why);

// Ends the game, before anything is written, when the level file would be its own table (a
// level named "x.hgh", or linked to that name).
void refuse_level_as_table(const std::string& level_path);

}  // namespace veltrask
