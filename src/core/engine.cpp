#include "core/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "core/box_index.h"
#include "core/tick_wait.h"
#include "core/traces.h"
#include "core/view.h"
#include "format/numeric.h"

namespace veltrask {

namespace {

// Tunnel mode: looks 200 units ahead, at a height taken from the 11th and 12th frames. Sets
// `game.lookat` and tells the report where the eye goes.
void look_ahead_in_tunnel(game_state& game, const level_struct* first, tick_report& report) {
  const level_struct* a = first;
  for (int step = 0; step < 10 && a->next; ++step) a = a->next.get();
  const level_struct* b = a->next ? a->next.get() : a;

  const float x1 = a->vertex[0][0][Y] + 30;
  const float x2 = b->vertex[0][0][Y] + 30;
  // How far the camera is into its current 10-unit stretch: camera.z less tens while above 10,
  // taken as a remainder so that it costs the same at every distance.
  float x3 = game.camera.z;
  if (x3 > 10) {
    x3 = std::fmod(x3, 10.0F);
    if (x3 == 0) x3 = 10;
  }
  const float x4 = x3 / 10;
  const float x5 = x1 > x2 ? x2 : x1;
  game.lookat.y = static_cast<float>(abs_trunc(x1 - x2)) * x4 + x5;
  game.lookat.z = -(game.camera.z + 200);

  report.eye = {0.0F, game.camera.y, -game.camera.z};
  report.centre = {0.0F, game.lookat.y, game.lookat.z};
  const float look_ahead[5] = {x1, x2, x3, x4, x5};
  std::copy(std::begin(look_ahead), std::end(look_ahead), std::begin(report.look_ahead));
}

// One frame ahead for every 10 units of truncated distance flown since the last append. The
// count comes from integer arithmetic, so that a tick ends at any distance or speed.
unsigned int frames_due(game_state& game) {
  const int flown = abs_trunc(game.camera.z) - abs_trunc(game.lastz);
  if (flown <= 9) return 0;
  const int frames = flown / 10;
  game.lastz = static_cast<float>(static_cast<double>(game.lastz) - 10.0 * frames);
  return static_cast<unsigned int>(frames);
}

// What a crash hit, for the listeners: the first cause of the tick's tests is kept.
void note_hit(tick_report& report, hit_kind hit) {
  if (report.hit == hit_kind::none) report.hit = hit;
}

// The place in the level file of the first box of `reach` that holds the camera: its ordinal in
// the box list, whose never-filled head stands where the file has its course box.
long first_box_hit(const game_state& game, const box_index& index,
                   const std::vector<const quad_container_t*>& reach) {
  for (const quad_container_t* box : reach) {
    if (!inside_box(*box, game.camera.y, game.camera.z)) continue;
    for (std::size_t ordinal = 0; ordinal < index.boxes.size(); ++ordinal) {
      if (index.boxes[ordinal] == box) return static_cast<long>(ordinal);
    }
  }
  return 0;
}

// Where the collision tests met the craft, as the end lines tell it.
void note_tested_at(const game_state& game, tick_report& report) {
  report.distance = game.camera.z;
  report.height = game.camera.y;
  report.vertical_speed = game.pwr;
}

void end_in_crash(game_state& game, tick_report& report) {
  game._pause_ = 1;
  game.gover = 1;
  report.crashed = true;
}

void end_in_win(game_state& game, tick_report& report) {
  game._pause_ = 1;
  game.gwin = 1;
  report.won = true;
}

// The level file's tests, after the camera has moved: the boxes that can hold it, the course's
// height bounds, its far end.
void level_collisions(game_state& game, const world& level_world, tick_report& report) {
  // Only the boxes whose min_z..max_z can hold the camera, in list order: the others cannot
  // contain it.
  box_query query;
  const std::vector<const quad_container_t*>& reach =
      boxes_in_reach(level_world.boxes, game.camera.z, query);
  const quad_container_t& course = *level_world.level;
  const level_outcome outcome = level_collision(course, reach, game.camera.y, game.camera.z);
  note_tested_at(game, report);
  report.level_end = outcome;
  report.course_min_y = course.min_y;
  report.course_max_y = course.max_y;
  report.course_max_z = course.max_z;
  if (outcome.boxes_hit > 0) {
    note_hit(report, hit_kind::box);
    report.box = first_box_hit(game, level_world.boxes, reach);
  }
  if (outcome.above) note_hit(report, hit_kind::above);
  if (outcome.below) note_hit(report, hit_kind::below);
  if (outcome.boxes_hit > 0 || outcome.above || outcome.below) end_in_crash(game, report);
  if (outcome.past_end) end_in_win(game, report);
}

// The tunnel collision test: the first frame whose stretch holds distance `z` and whose walls or
// bar the height `y` meets, or none.
struct tunnel_outcome {
  const level_struct* frame = nullptr;  // null: no crash
  long ordinal = -1;                    // its place from the nearest frame, 0 first
  bool obstacle = false;                // the bar, not the floor or ceiling
};

tunnel_outcome tunnel_collision(const level_struct* first, float y, float z) {
  long ordinal = 0;
  for (const level_struct* frame = first; frame != nullptr; frame = frame->next.get(), ++ordinal) {
    const float(&floor)[4][3] = frame->vertex[0];
    if (!(-z < floor[0][Z] && -z > floor[3][Z])) continue;
    if (y < floor[0][Y] - 3 || y > frame->vertex[2][0][Y]) return {frame, ordinal, false};
    if (frame->obstacle && frame->obstacle[0][Y] < y && y < frame->obstacle[2][Y]) {
      return {frame, ordinal, true};
    }
  }
  return {};
}

void tunnel_collisions(game_state& game, const world& level_world, tick_report& report) {
  const tunnel_outcome outcome =
      tunnel_collision(level_world.level_first.get(), game.camera.y, game.camera.z);
  if (outcome.frame == nullptr) return;
  note_tested_at(game, report);
  end_in_crash(game, report);
  note_hit(report, outcome.obstacle ? hit_kind::bar : hit_kind::tunnel);
  report.crash_frame = outcome.ordinal;
  report.frame_floor_y = outcome.frame->vertex[0][0][Y];
  report.frame_ceiling_y = outcome.frame->vertex[2][0][Y];
}

}  // namespace

int current_score(const game_state& game) {
  return trunc_to_int(game.camera.z * game._pwr_);
}

int current_score() {
  return current_score(the_game);
}

tick_input held_input(const game_state& game) {
  tick_input input;
  input.climb_held = game.spacehold != 0;
  return input;
}

tick_input held_input() {
  return held_input(the_game);
}

void apply_input(game_state& game, const tick_input& input) {
  if (input.climb_pressed) {
    const flight_state before{game.camera.y, game.camera.z, game.pwr, game._pwr_,
                              game.makeitharder};
    game.pwr = press_space(before).vertical_speed;
  }
  if (input.pause) game._pause_ = 1;
  // A crashed game stays over; a won one may be resumed.
  if (input.resume) game._pause_ = game.gover == 1 ? 1 : 0;
}

void apply_input(const tick_input& input) {
  apply_input(the_game, input);
}

tick_result step(const game_state& game, const world& level_world, const tick_input& input) {
  tick_result result{game, {}};
  game_state& next = result.state;
  tick_report& report = result.report;
  report.tick = next.ticks;
  report.climb_held = input.climb_held;
  report.space_pressed = input.climb_pressed;
  if (next._pause_ != 0) return result;
  report.ran = true;
  report.tick = ++next.ticks;
  report.tunnel = next.random_level != 0;

  // In tunnel mode the eye uses the camera from before this tick's move; in level-file mode the
  // scene is shifted by this tick's move, adding up to (0, -camera.y, camera.z).
  if (report.tunnel) {
    look_ahead_in_tunnel(next, level_world.level_first.get(), report);
  } else {
    report.scene_shift = {0.0F, -next.pwr, next._pwr_};
  }

  const flight_state before{next.camera.y, next.camera.z, next.pwr, next._pwr_, next.makeitharder};
  const flight_state after = flight_step(before, input.climb_held);
  next.camera.y = after.height;
  next.camera.z = after.distance;
  next.pwr = after.vertical_speed;
  next._pwr_ = after.forward_speed;
  next.makeitharder = after.next_mark;
  report.speed_rose = after.next_mark != before.next_mark;
  report.speed_before = before.forward_speed;

  if (report.tunnel) {
    tunnel_collisions(next, level_world, report);
    report.frames_to_append = frames_due(next);
  } else {
    level_collisions(next, level_world, report);
  }

  report.score = static_cast<float>(current_score(next));
  report.distance = next.camera.z;
  report.height = next.camera.y;
  report.forward_speed = next._pwr_;
  report.vertical_speed = next.pwr;
  std::snprintf(next.score, sizeof next.score, "Score: %i", current_score(next));
  return result;
}

void gameover(tick_report& report) {
  end_in_crash(the_game, report);
}

void gamewin(tick_report& report) {
  end_in_win(the_game, report);
}

void reset_tick_marks() {
  const game_state start;
  the_game.makeitharder = start.makeitharder;
  the_game.lastz = start.lastz;
  the_game.ticks = start.ticks;
}

void test_level_collisions(tick_report& report) {
  level_collisions(the_game, the_world, report);
}

void test_tunnel_collisions(tick_report& report) {
  tunnel_collisions(the_game, the_world, report);
  if (report.crash_frame >= 0) cut_tunnel_after(the_world, report.crash_frame);
}

tick_report engine(const tick_input& input) {
  if (the_game._pause_ != 0) return step(the_game, the_world, input).report;
  wait_tick();
  tick_result result = step(the_game, the_world, input);
  the_game = std::move(result.state);
  const tick_report& report = result.report;
  if (report.tunnel) {
    place_eye(report.eye, report.centre);
  } else {
    move_scene(report.scene_shift.x, report.scene_shift.y, report.scene_shift.z);
  }
  print_tick_traces(report);
  if (report.crash_frame >= 0) cut_tunnel_after(the_world, report.crash_frame);
  return result.report;
}

}  // namespace veltrask
