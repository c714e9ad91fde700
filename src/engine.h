// The simulation tick, the collision tests and the end of a game.
#pragma once

namespace veltrask {

// One tick: places the eye, moves the camera, applies gravity and the speed rises, tests for a
// crash or a win, streams tunnel frames, rebuilds the score text and redraws. Returns at once
// while the game is paused. GLUT's idle callback, and run after every key event.
void engine();

// A crash: pauses the game, sets `gover` and records the score.
void gameover();
// The far end of a level file's course: pauses the game, sets `gwin` and records the score.
void gamewin();

// The collision tests of one tick, after the camera has moved.
void test_level_collisions();
void test_tunnel_collisions();

// Puts the tick's own marks (speed mark, frame mark, score recorded) back to a new game's.
void reset_tick_marks();

// The score this tick shows and records: trunc(distance x forward speed).
int current_score();

}  // namespace veltrask
