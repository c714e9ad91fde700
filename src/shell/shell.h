// What the game does with a tick's report: records the score of an end in the ten-best table,
// sets the end screen's `ghigh`, prints how the game ended, appends the tunnel frames due and
// redraws. GL-free, so that programs without a window run whole ticks as the game does; the
// game's `act` (game.h) calls it, and ends the process itself.
#pragma once

#include "core/engine.h"
#include "core/highscore.h"

namespace veltrask {

// Acts on one tick's report (not on `quit`, which is the caller's). An end records the score
// (`record_score`).
void act_on_tick(const tick_report& report);

// The idle callback's tick with the keys as held, acted on.
void run_tick();

// The game's one path for its score into the table, which the game, its tests and its benchmarks
// all take: the entry started and tried, tried again while another program holds the table, and
// given up when the wait runs out or the player quits.
//
// Records this game's score: one game makes one entry, moved to the new score when a won game
// is resumed and won again; the same score again changes nothing. When another program holds
// the table, the write waits (`waiting`) and the end screen is drawn meanwhile: the game's timer
// or loop goes on with it through `poll_table_write`. What the last try did.
entry_result record_score(float score);

// True while the score waits for another program to let go of the table.
bool table_write_waiting();
// One more try at a waiting write. Once it is done (or the wait of `table_lock_wait` in all is
// over, which the player is told on standard error), the end screen is drawn again: it may now
// say "NEW HIGHSCORE!". What the last try did.
entry_result poll_table_write();
// The player quits while the score waits: the write is given up, and the player told.
void give_up_table_write();
// A waiting write followed to its end, a try every `table_retry`, for programs without a loop of
// their own: what the last try did.
entry_result finish_table_write();

// A flight flown again from a replay is no new score: its ends leave the table alone, each try
// answered by `stand_in` instead (which tells how the recorded game's try went, and prints what
// it printed). `let_scores_into_table` undoes it, for tests.
void keep_scores_out_of_table(entry_result (*stand_in)(table_entry& entry));
void let_scores_into_table();

// Forgets this game's entry, for a new game in the same process.
void reset_score_record();

}  // namespace veltrask
