// The simulation tick and the collision tests: a game's state, the level it flies and one input
// record in, the next state and a report of what happened out (`step`). The step reads nothing
// else and changes nothing else: it never waits, draws, prints, writes a file or ends the
// process, so that any number of games can be stepped side by side. Its caller decides what an
// end of game means; `engine` is the window's game's tick around it.
#pragma once

#include "core/main.h"
#include "core/world.h"
#include "format/event_format.h"
#include "format/flight.h"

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
  long tick = 0;                      // ticks run in this game, this one included if it ran
  bool climb_held = false;            // the tick's input: space down, no gravity
  bool space_pressed = false;         // the key event before the tick: space went down
  bool space_released = false;        // the key event before the tick: space came up
  bool paused = false;                // the key event before the tick: P paused the running game
  bool resumed = false;               // the key event before the tick: U set the game running
  hit_kind hit = hit_kind::none;      // what a crash hit first, in the order of the tests
  long box = 0;                       // the box hit: its place in the level file (the course is 0)
  float distance = 0.0F;              // camera z after the tick, scene units
  float height = 0.0F;                // camera y after the tick, scene units
  float forward_speed = 0.0F;         // units per tick, after the tick
  unsigned int frames_to_append = 0;  // tunnel frames due ahead for the distance flown
  // What the traces tell of the tick (traces.h) and what the caller does to the view and the
  // level; the tick itself never reads these.
  bool tunnel = false;          // the tick flew the tunnel, not a level file
  position_t eye{};             // tunnel: where the eye stands (the camera before the move)
  position_t centre{};          // tunnel: the point it looks at
  float look_ahead[5] = {};     // tunnel: x1 to x5, what the look-ahead was taken from
  position_t scene_shift{};     // level file: this tick's translation of the scene
  float speed_before = 0.0F;    // the forward speed before a rise
  float vertical_speed = 0.0F;  // pwr after the tick
  level_outcome level_end;      // level file: the tests that met the craft
  float course_min_y = 0.0F;    // level file: the course's bounds, as the end lines tell them
  float course_max_y = 0.0F;
  float course_max_z = 0.0F;
  long crash_frame = -1;       // tunnel: the frame of a crash (0 the nearest), or -1
  float frame_floor_y = 0.0F;  // tunnel: its floor and ceiling at the near edge
  float frame_ceiling_y = 0.0F;
};

// One tick of a game and what it did.
struct tick_result {
  game_state state;
  tick_report report;
};

// One tick of `game` in `level_world`: moves the camera (gravity unless `input` holds the climb,
// the speed rises), tests for a crash or a win, counts the tunnel frames due and rebuilds the
// score text. A crash or win pauses the game and sets `gover` or `gwin`; a crash in the tunnel
// names the frame after which the caller cuts the tunnel. Nothing runs while paused.
tick_result step(const game_state& game, const world& level_world, const tick_input& input);

// The controls as the keys left them in `game`, for a tick that no key started.
tick_input held_input(const game_state& game);

// What a key's input does to `game` before the redraw and the tick that follow the key: space
// starts the climb again (also while paused), P pauses, U resumes unless the game crashed.
void apply_input(game_state& game, const tick_input& input);

// The score `game` shows and records: trunc(distance x forward speed).
int current_score(const game_state& game);

// The same for the window's game: the idle callback's input, and a key's.
tick_input held_input();
void apply_input(const tick_input& input);

// The window's game's tick: returns at once while paused; otherwise waits for the tick's time,
// steps `the_game` in `the_world`, places the eye (or moves the scene), prints the tick's traces
// and cuts the tunnel at a crash.
tick_report engine(const tick_input& input);

// The collision tests of one tick of the window's game, after the camera has moved: they end the
// game in `report` (and a tunnel crash cuts the tunnel).
void test_level_collisions(tick_report& report);
void test_tunnel_collisions(tick_report& report);

// A crash: pauses the window's game and sets `gover`. A win: pauses it and sets `gwin`.
void gameover(tick_report& report);
void gamewin(tick_report& report);

// Puts the window's game's own marks (speed mark, frame mark, ticks) back to a new game's.
void reset_tick_marks();

// The score the window's game shows and records.
int current_score();

}  // namespace veltrask
