// After a game that `play` started from a terminal: one key says what comes next, so that a retry
// needs no command typed again. Offered only when standard input is a terminal; the menu entry
// and scripts run one game as before.
#pragma once

#include <optional>
#include <string>

namespace veltrask::tool {

// What the key picked.
enum class next_game { again, next_level, practice, done };

// The keys offered besides Enter and Q.
struct retry_offer {
  bool next_level = false;  // N: there is a next level to fly
  bool practice = false;    // F: the game crashed past a third of a level
};

// The line that offers the keys, without its newline:
// "Enter flies again, N the next level, F practises from before the crash, Q is done".
std::string retry_prompt(const retry_offer& offer);

// What `key` picks, read raw from the terminal; none for a key that picks nothing (a key not
// offered among them). Ctrl-C and Ctrl-D end like Q.
std::optional<next_game> retry_choice(const retry_offer& offer, unsigned char key);

// Whether a crash at `distance` of a course `length` long offers practice: past a third of it.
bool practice_offered(float distance, float length);

// Where the practice F offers starts: a little before the crash at `distance`, on a round
// figure, never before the level's start (0: no room for one).
float practice_from_before(float distance);

// Whether standard input is a terminal the menu can read keys from.
bool input_is_terminal();

// Prints the prompt and reads keys from standard input, in raw mode, until one picks. The
// terminal's mode is restored on every way out: a pick, the end of input, an error, and a
// signal that ends the tool meanwhile.
next_game ask_retry(const retry_offer& offer);

}  // namespace veltrask::tool
