// A game's end as far as the ten-best table goes, for the tests and benchmarks of the table: a
// new game records its score the game's own way and follows the write to its end, waiting while
// another program holds the table.
#pragma once

#include "core/highscore.h"
#include "core/main.h"
#include "shell/shell.h"

namespace veltrask::testing {

// What the write of a new game's `score` did; `ghigh` says it as the end screen would.
inline entry_result enter_score(float score) {
  reset_score_record();
  ghigh = 0;
  record_score(score);
  return finish_table_write();
}

}  // namespace veltrask::testing
