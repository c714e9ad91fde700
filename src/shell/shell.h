// What the game does with a tick's report: records the score of an end in the ten-best table,
// sets the end screen's `ghigh`, prints how the game ended, appends the tunnel frames due and
// redraws. GL-free, so that programs without a window run whole ticks as the game does; the GLUT
// callbacks in main.cpp call it, and end the process themselves.
#pragma once

#include "core/engine.h"

namespace veltrask {

// Acts on one tick's report (not on `quit`, which is the caller's). An end records the score:
// one game makes one entry, moved to the new score when a won game is resumed and won again.
// When another program holds the table, the end screen is drawn at once and the write waits:
// `poll_table_write` goes on with it.
void act_on_tick(const tick_report& report);

// The idle callback's tick with the keys as held, acted on.
void run_tick();

// True while the score waits for another program to let go of the table.
bool table_write_waiting();
// One more try at a waiting write. Once it is done (or the wait of 10 s in all is over, which
// the player is told on standard error), the end screen is drawn again: it may now say
// "NEW HIGHSCORE!".
void poll_table_write();
// The player quits while the score waits: the write is given up, and the player told.
void give_up_table_write();

// Forgets this game's entry, for a new game in the same process.
void reset_score_record();

}  // namespace veltrask
