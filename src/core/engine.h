// The simulation tick and the collision tests: one input record in, the next state and a report
// of what happened out. The tick never writes a file and never ends the process; its caller (the
// game shell) decides what an end of game means.
#pragma once

#include <string>

#include "format/event_format.h"

namespace veltrask {

// What the keys recorded for one tick.
struct tick_input {
  bool climb_held = false;     // space is down: no gravity this tick
  bool climb_pressed = false;  // space went down with this key event: the climb starts again
  bool pause = false;          // P
  bool resume = false;         // U
  bool quit = false;           // Q
};

// What one tick did, for its caller to act on.
struct tick_report {
  bool quit = false;        // Q: nothing else ran; the caller ends the game
  bool ran = false;         // the tick got past the pause check: the craft moved
  bool speed_rose = false;  // the forward speed rose at a distance mark
  bool crashed = false;     // the craft hit a box, a bound, a wall or a bar: the game is over
  bool won = false;         // the craft passed the far end of a level file's course
  float score = 0.0F;       // the score the tick shows, which an end records
  // What the listeners hear of the tick (events.h); the tick itself never reads these.
  long tick = 0;                  // ticks run in this game, this one included if it ran
  bool climb_held = false;        // the tick's input: space down, no gravity
  bool space_pressed = false;     // the key event before the tick: space went down
  bool space_released = false;    // the key event before the tick: space came up
  bool paused = false;            // the key event before the tick: P paused the running game
  bool resumed = false;           // the key event before the tick: U set the game running
  hit_kind hit = hit_kind::none;  // what a crash hit first, in the order of the tests
  long box = 0;                   // the box hit: its place in the level file (the course is 0)
  float distance = 0.0F;          // camera z after the tick, scene units
  float height = 0.0F;            // camera y after the tick, scene units
  float forward_speed = 0.0F;     // units per tick, after the tick
  // The lines that tell how the game ended, in the order of the tests; the caller prints them
  // once it has recorded the score.
  std::string end_trace;
  unsigned int frames_to_append = 0;  // tunnel frames due ahead for the distance flown
};

// The controls as the keys left them, for a tick that no key started (the idle callback).
tick_input held_input();

// What a key's input does to the state before the redraw and the tick that follow the key:
// space starts the climb again (also while paused), P pauses, U resumes unless the game crashed.
void apply_input(const tick_input& input);

// One tick: places the eye, moves the camera (gravity unless `input` holds the climb, the speed
// rises), tests for a crash or a win, counts the tunnel frames due and rebuilds the score text.
// A crash or win pauses the game and sets `gover` or `gwin`. Returns at once while paused.
tick_report engine(const tick_input& input);

// The collision tests of one tick, after the camera has moved: they end the game in `report`.
void test_level_collisions(tick_report& report);
void test_tunnel_collisions(tick_report& report);

// A crash: pauses the game and sets `gover`. A win: pauses it and sets `gwin`.
void gameover(tick_report& report);
void gamewin(tick_report& report);

// Puts the tick's own marks (speed mark, frame mark) back to a new game's.
void reset_tick_marks();

// The score this tick shows and records: trunc(distance x forward speed).
int current_score();

}  // namespace veltrask
