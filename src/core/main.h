// Records every level is made of, and the game state that the callbacks share. The scene's axes
// and points are the format's (format/scene.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "core/box_memory.h"
#include "format/flight.h"
#include "format/level_format.h"
#include "format/scene.h"

namespace veltrask {

// Texture object name as OpenGL hands it out (a GLuint); kept GL-free so that the deciding
// code builds and tests without a GL context.
using texture_name_t = unsigned int;

// A box of the game's box list: a level file's course box or one of its obstacles, as the file
// holds it (`box_body`: bounds, corners, colours), with what the game adds to show and walk it.
struct quad_container final : box_body {
  int textured = 0;  // 1: faces drawn with `texture`, 0: with `color`
  texture_name_t texture = 0;
  std::unique_ptr<quad_container> next;

  quad_container() = default;
  // A new entry for `body`, untextured and in no list.
  explicit quad_container(const box_body& body) : box_body(body) {}
  // Copies the box alone: the copy belongs to no list (`next` is null).
  quad_container(const quad_container& other);
  quad_container& operator=(const quad_container& other);
  // Releases the rest of the list with a loop: a long box list must not recurse.
  ~quad_container();

  // Boxes are cut from large blocks (box_memory.h): a level's boxes are made together and go
  // together.
  static void* operator new(std::size_t size) { return take_box_memory(size); }
  static void operator delete(void* memory, std::size_t size) noexcept {
    give_back_box_memory(memory, size);
  }
};
using quad_container_t = quad_container;
static_assert(alignof(quad_container) <= box_memory_alignment);

// One 10-unit segment of the endless tunnel.
struct level_struct {
  // Face 0 floor, 1 left wall (x = -20), 2 ceiling, 3 right wall (x = 20). Floor corners: 0 near
  // right, 1 near left, 2 far left, 3 far right; the near edge has the larger z.
  float vertex[4][4][3];
  float color[3];                        // RGB for all sixteen corners
  std::unique_ptr<float[][3]> obstacle;  // four corners of the red bar, or null
  std::unique_ptr<level_struct> next;    // next frame further ahead, null at the far end

  ~level_struct();
};

// The state of one game: what its ticks read and write and what its picture shows, under the
// names the game has always given them. A game stepped without a window holds one of its own;
// the window's game is `the_game`.
struct game_state {
  position_t camera{0.0F, 0.0F, 0.0F};  // y: flying height; z: distance travelled (scene units)
  position_t lookat{0.0F, 0.0F, 0.0F};  // point the eye looks at in tunnel mode
  float pwr = 0.0F;                     // vertical speed, units per tick, positive up
  float _pwr_ = 2.0F;                   // forward speed, units per tick
  int random_level = 0;                 // 1: endless tunnel, 0: level file
  int _pause_ = 0;                      // non-zero: nothing advances, only text is shown
  int gover = 0;                        // 1 after a crash
  int gwin = 0;                         // 1 after a level file's course end is reached
  int ghigh = 0;                        // 1 once this game's score entered the ten-best table
  int spacehold = 0;                    // 1 while space is held
  char highscorer[20] = {};             // player name, NUL-terminated and zero-filled
  char score[20] = {};                  // "Score: %i", rebuilt every tick
  std::string level_file_name;          // level path, or "random generated"
  // The tick's own marks.
  float makeitharder = speed_mark_step;  // distance of the next speed rise (scene units)
  float lastz = 0.0F;                    // distance mark of the last frame append: 0, -10, ...
  long ticks = 0;                        // ticks run in this game
};

// The game the window shows: the one game of a process that plays, which the callbacks share.
extern game_state the_game;

// Its fields under their own names, for the platform's callbacks and the drawing.
extern position_t& camera;
extern position_t& lookat;
extern float& pwr;
extern float& _pwr_;
extern int& random_level;
extern int& _pause_;
extern int& gover;
extern int& gwin;
extern int& ghigh;
extern int& spacehold;
extern char (&highscorer)[20];
extern char (&score)[20];
extern std::string& level_file_name;
extern int window;  // GLUT window id

// The roots of the level `the_game` flies (the world's, core/world.h).
extern std::unique_ptr<level_struct>& level_first;          // nearest tunnel frame
extern std::unique_ptr<quad_container_t>& level;            // course box of a level file
extern std::unique_ptr<quad_container_t>& container_first;  // head of the box list (never filled)

// Puts the flight state and the tick's marks back to the paused start of a game (the second
// half of `init`).
void reset_game_state(game_state& game);
void reset_game_state();  // of `the_game`

}  // namespace veltrask
