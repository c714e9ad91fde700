#include "engine.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "flight.h"
#include "highscore.h"
#include "loadlevel.h"
#include "main.h"
#include "numeric.h"
#include "tick_wait.h"
#include "view.h"

namespace veltrask {

namespace {

// What the tick keeps from one tick to the next, besides the shared flight state.
struct tick_marks {
  float makeitharder = speed_mark_step;  // next distance at which the forward speed rises
  float lastz = 0.0F;                    // distance mark of the last frame append: 0, -10, ...
  unsigned int how_many_frames = 0;      // frames to append in this tick
  bool score_recorded = false;           // this game's score is in the table already

  void reset() { *this = tick_marks{}; }
};
tick_marks marks;

// Records the score once per game: a second crash test in the same tick, or resuming after a
// win, must not enter the same game twice.
void record_score() {
  if (marks.score_recorded) return;
  marks.score_recorded = true;
  writehighscore(static_cast<float>(current_score()));
}

// Tunnel mode: looks 200 units ahead, at a height taken from the 11th and 12th frames.
void place_eye_in_tunnel() {
  const level_struct* a = level_first.get();
  for (int step = 0; step < 10 && a->next; ++step) a = a->next.get();
  const level_struct* b = a->next ? a->next.get() : a;

  const float x1 = a->vertex[0][0][Y] + 30;
  const float x2 = b->vertex[0][0][Y] + 30;
  // How far the camera is into its current 10-unit stretch: camera.z less tens while above 10,
  // taken as a remainder so that it costs the same at every distance.
  float x3 = camera.z;
  if (x3 > 10) {
    x3 = std::fmod(x3, 10.0F);
    if (x3 == 0) x3 = 10;
  }
  const float x4 = x3 / 10;
  const float x5 = x1 > x2 ? x2 : x1;
  lookat.y = static_cast<float>(abs_trunc(x1 - x2)) * x4 + x5;
  lookat.z = -(camera.z + 200);

  place_eye({0.0F, camera.y, -camera.z}, {0.0F, lookat.y, lookat.z});
  std::printf("[D] lookat.y = %f, lookat.z = %f\n", lookat.y, lookat.z);
  std::printf("[D] x1 = %f, x2 = %f, x3 = %f, x4 = %f, x5 = %f\n", x1, x2, x3, x4, x5);
}

// One frame ahead for every 10 units of truncated distance flown. The count comes from integer
// arithmetic, so that a tick ends at any distance or speed.
void stream_frames() {
  const int flown = abs_trunc(camera.z) - abs_trunc(marks.lastz);
  if (flown > 9) {
    const int frames = flown / 10;
    marks.how_many_frames += static_cast<unsigned int>(frames);
    marks.lastz = static_cast<float>(static_cast<double>(marks.lastz) - 10.0 * frames);
  }
  generate_level_frames(marks.how_many_frames);
  marks.how_many_frames = 0;
}

// Cuts the tunnel after `frame`; the frames ahead of it are released.
void cut_tunnel_after(level_struct& frame) {
  std::unique_ptr<level_struct> ahead = std::move(frame.next);
}

}  // namespace

int current_score() {
  return trunc_to_int(camera.z * _pwr_);
}

void gameover() {
  _pause_ = 1;
  gover = 1;
  record_score();
}

void gamewin() {
  _pause_ = 1;
  gwin = 1;
  record_score();
}

void reset_tick_marks() {
  marks.reset();
}

void test_level_collisions() {
  const level_outcome outcome = level_collision(*level, container_first.get(), camera.y, camera.z);
  for (int hit = 0; hit < outcome.boxes_hit; ++hit) {
    gameover();
    std::printf("[D] Crashed on ispartof(container, camera).\n");
  }
  if (outcome.above) {
    gameover();
    std::printf("[D] Crashed on if (camera.y > (level->max_y)).\n");
    std::printf("[D] camera.y = %f, level->max_y = %f.\n", camera.y, level->max_y);
    std::printf("[D] pwr = %f\n", pwr);
  }
  if (outcome.below) {
    gameover();
    std::printf("[D] Crashed on if (camera.y < (level->min_y)).\n");
    std::printf("[D] camera.y = %f, level->min_y = %f.\n", camera.y, level->min_y);
    std::printf("[D] pwr = %f\n", pwr);
  }
  if (outcome.past_end) {
    gamewin();
    std::printf("[D] 'Crashed' (you won)\n");
    std::printf("[D] camera.z = %f, level->max_z = %f.\n", camera.z, level->max_z);
  }
}

void test_tunnel_collisions() {
  const tunnel_outcome outcome = tunnel_collision(level_first.get(), camera.y, camera.z);
  if (outcome.frame == nullptr) return;
  level_struct& frame = *outcome.frame;
  gameover();
  cut_tunnel_after(frame);
  if (outcome.obstacle) {
    std::printf("[D] Crashed (hit an obstacle)\n");
    return;
  }
  std::printf(
      "[D] Crashed on if ((camera.y < (level_tmp->MIN_Y_VERTEX)) || (camera.y > "
      "(level_tmp->MAX_Y_VERTEX))).\n");
  std::printf(
      "  [D] camera.y = %f\n  [D] level_tmp->vertex[0][0][Y] = %f\n  [D] "
      "level_tmp->vertex[2][0][Y] = %f.\n",
      camera.y, frame.vertex[0][0][Y], frame.vertex[2][0][Y]);
}

void engine() {
  if (_pause_ != 0) return;
  wait_tick();

  // In tunnel mode the eye uses the camera from before this tick's move; in level-file mode the
  // scene is shifted by this tick's move, adding up to (0, -camera.y, camera.z).
  if (random_level != 0) {
    place_eye_in_tunnel();
  } else {
    move_scene(0.0F, -pwr, _pwr_);
    std::printf("[D] !!! gluLookAt is not supported for static levels\n");
  }

  const flight_state before{camera.y, camera.z, pwr, _pwr_, marks.makeitharder};
  const flight_state after = flight_step(before, spacehold != 0);
  camera.y = after.height;
  camera.z = after.distance;
  pwr = after.vertical_speed;
  _pwr_ = after.forward_speed;
  marks.makeitharder = after.next_mark;
  if (after.next_mark != before.next_mark) {
    std::printf("[D] _pwr_ (prev. value) : %f", before.forward_speed);
    std::printf(", now _pwr_ : %f\n", after.forward_speed);
  }

  if (random_level != 0) {
    test_tunnel_collisions();
    stream_frames();
  } else {
    test_level_collisions();
  }

  std::snprintf(score, sizeof score, "Score: %i", current_score());
  display();
}

}  // namespace veltrask
