// Ends a game as a crash does, without a window: the score of NAME enters the ten-best table of
// LEVEL the game's own way, waiting while another program holds the table. The game's traces go
// to standard output; a fatal message goes to standard error, with status 1.
//
//     hardening_end_game LEVEL NAME SCORE
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/highscore.h"
#include "core/main.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  using namespace veltrask;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s LEVEL NAME SCORE\n", argv[0]);
    return 2;
  }
  level_file_name = argv[1];
  std::memset(highscorer, 0, sizeof highscorer);
  std::snprintf(highscorer, sizeof highscorer, "%s", argv[2]);
  try {
    record_score(std::strtof(argv[3], nullptr));
    finish_table_write();
  } catch (const fatal_error& failure) {
    std::fprintf(stderr, "%s\n", failure.message.c_str());
    return 1;
  }
  return 0;
}
