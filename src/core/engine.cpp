#include "core/engine.h"

#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/box_index.h"
#include "core/main.h"
#include "core/tick_wait.h"
#include "core/view.h"
#include "format/flight.h"
#include "format/numeric.h"

namespace veltrask {

namespace {

// What the tick keeps from one tick to the next, besides the shared flight state.
struct tick_marks {
  float makeitharder = speed_mark_step;  // next distance at which the forward speed rises
  float lastz = 0.0F;                    // distance mark of the last frame append: 0, -10, ...
  long ticks = 0;                        // ticks run in this game

  void reset() { *this = tick_marks{}; }
};
tick_marks marks;

// Appends one trace line, formatted as printf would, to `text`.
template <typename... Values>
void add_line(std::string& text, const char* format, Values... values) {
  char line[256];
  const int size = std::snprintf(line, sizeof line, format, values...);
  if (size < 0) return;
  if (static_cast<std::size_t>(size) < sizeof line) {
    text.append(line, static_cast<std::size_t>(size));
    return;
  }
  // Huge floats print hundreds of digits.
  std::string long_line(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(long_line.data(), long_line.size(), format, values...);
  text.append(long_line.data(), static_cast<std::size_t>(size));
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

// One frame ahead for every 10 units of truncated distance flown since the last append. The
// count comes from integer arithmetic, so that a tick ends at any distance or speed.
unsigned int frames_due() {
  const int flown = abs_trunc(camera.z) - abs_trunc(marks.lastz);
  if (flown <= 9) return 0;
  const int frames = flown / 10;
  marks.lastz = static_cast<float>(static_cast<double>(marks.lastz) - 10.0 * frames);
  return static_cast<unsigned int>(frames);
}

// What a crash hit, for the listeners: the first cause of the tick's tests is kept.
void note_hit(tick_report& report, hit_kind hit) {
  if (report.hit == hit_kind::none) report.hit = hit;
}

// The place in the level file of the first box of `reach` that holds the camera: its ordinal in
// the box list, whose never-filled head stands where the file has its course box.
long first_box_hit(const std::vector<const quad_container_t*>& reach) {
  for (const quad_container_t* box : reach) {
    if (!inside_box(*box, camera.y, camera.z)) continue;
    const std::vector<const quad_container_t*>& all = level_box_index.boxes;
    for (std::size_t ordinal = 0; ordinal < all.size(); ++ordinal) {
      if (all[ordinal] == box) return static_cast<long>(ordinal);
    }
  }
  return 0;
}

// Cuts the tunnel after `frame`; the frames ahead of it are released.
void cut_tunnel_after(level_struct& frame) {
  std::unique_ptr<level_struct> ahead = std::move(frame.next);
}

}  // namespace

int current_score() {
  return trunc_to_int(camera.z * _pwr_);
}

tick_input held_input() {
  tick_input input;
  input.climb_held = spacehold != 0;
  return input;
}

void apply_input(const tick_input& input) {
  if (input.climb_pressed) {
    const flight_state before{camera.y, camera.z, pwr, _pwr_, marks.makeitharder};
    pwr = press_space(before).vertical_speed;
  }
  if (input.pause) _pause_ = 1;
  // A crashed game stays over; a won one may be resumed.
  if (input.resume) _pause_ = gover == 1 ? 1 : 0;
}

void gameover(tick_report& report) {
  _pause_ = 1;
  gover = 1;
  report.crashed = true;
}

void gamewin(tick_report& report) {
  _pause_ = 1;
  gwin = 1;
  report.won = true;
}

void reset_tick_marks() {
  marks.reset();
}

void test_level_collisions(tick_report& report) {
  // Only the boxes whose min_z..max_z can hold the camera, in list order: the others cannot
  // contain it.
  const std::vector<const quad_container_t*>& reach = boxes_in_reach(camera.z);
  const level_outcome outcome = level_collision(*level, reach, camera.y, camera.z);
  std::string& lines = report.end_trace;
  if (outcome.boxes_hit > 0) {
    note_hit(report, hit_kind::box);
    report.box = first_box_hit(reach);
  }
  if (outcome.above) note_hit(report, hit_kind::above);
  if (outcome.below) note_hit(report, hit_kind::below);
  for (int hit = 0; hit < outcome.boxes_hit; ++hit) {
    gameover(report);
    lines += "[D] Crashed on ispartof(container, camera).\n";
  }
  if (outcome.above) {
    gameover(report);
    lines += "[D] Crashed on if (camera.y > (level->max_y)).\n";
    add_line(lines, "[D] camera.y = %f, level->max_y = %f.\n", camera.y, level->max_y);
    add_line(lines, "[D] pwr = %f\n", pwr);
  }
  if (outcome.below) {
    gameover(report);
    lines += "[D] Crashed on if (camera.y < (level->min_y)).\n";
    add_line(lines, "[D] camera.y = %f, level->min_y = %f.\n", camera.y, level->min_y);
    add_line(lines, "[D] pwr = %f\n", pwr);
  }
  if (outcome.past_end) {
    gamewin(report);
    lines += "[D] 'Crashed' (you won)\n";
    add_line(lines, "[D] camera.z = %f, level->max_z = %f.\n", camera.z, level->max_z);
  }
}

namespace {

// The tunnel collision test: the first frame whose stretch holds distance `z` and whose walls or
// bar the height `y` meets, or none.
struct tunnel_outcome {
  level_struct* frame = nullptr;  // null: no crash
  bool obstacle = false;          // the bar, not the floor or ceiling
};

tunnel_outcome tunnel_collision(level_struct* first, float y, float z) {
  for (level_struct* frame = first; frame != nullptr; frame = frame->next.get()) {
    const float(&floor)[4][3] = frame->vertex[0];
    if (!(-z < floor[0][Z] && -z > floor[3][Z])) continue;
    if (y < floor[0][Y] - 3 || y > frame->vertex[2][0][Y]) return {frame, false};
    if (frame->obstacle && frame->obstacle[0][Y] < y && y < frame->obstacle[2][Y]) {
      return {frame, true};
    }
  }
  return {};
}

}  // namespace

void test_tunnel_collisions(tick_report& report) {
  const tunnel_outcome outcome = tunnel_collision(level_first.get(), camera.y, camera.z);
  if (outcome.frame == nullptr) return;
  level_struct& frame = *outcome.frame;
  gameover(report);
  note_hit(report, outcome.obstacle ? hit_kind::bar : hit_kind::tunnel);
  cut_tunnel_after(frame);
  std::string& lines = report.end_trace;
  if (outcome.obstacle) {
    lines += "[D] Crashed (hit an obstacle)\n";
    return;
  }
  lines +=
      "[D] Crashed on if ((camera.y < (level_tmp->MIN_Y_VERTEX)) || (camera.y > "
      "(level_tmp->MAX_Y_VERTEX))).\n";
  add_line(lines,
           "  [D] camera.y = %f\n  [D] level_tmp->vertex[0][0][Y] = %f\n  [D] "
           "level_tmp->vertex[2][0][Y] = %f.\n",
           camera.y, frame.vertex[0][0][Y], frame.vertex[2][0][Y]);
}

tick_report engine(const tick_input& input) {
  tick_report report;
  report.tick = marks.ticks;
  report.climb_held = input.climb_held;
  report.space_pressed = input.climb_pressed;
  if (_pause_ != 0) return report;
  wait_tick();
  report.ran = true;
  report.tick = ++marks.ticks;

  // In tunnel mode the eye uses the camera from before this tick's move; in level-file mode the
  // scene is shifted by this tick's move, adding up to (0, -camera.y, camera.z).
  if (random_level != 0) {
    place_eye_in_tunnel();
  } else {
    move_scene(0.0F, -pwr, _pwr_);
    std::printf("[D] !!! gluLookAt is not supported for static levels\n");
  }

  const flight_state before{camera.y, camera.z, pwr, _pwr_, marks.makeitharder};
  const flight_state after = flight_step(before, input.climb_held);
  camera.y = after.height;
  camera.z = after.distance;
  pwr = after.vertical_speed;
  _pwr_ = after.forward_speed;
  marks.makeitharder = after.next_mark;
  if (after.next_mark != before.next_mark) {
    report.speed_rose = true;
    std::printf("[D] _pwr_ (prev. value) : %f", before.forward_speed);
    std::printf(", now _pwr_ : %f\n", after.forward_speed);
  }

  if (random_level != 0) {
    test_tunnel_collisions(report);
    report.frames_to_append = frames_due();
  } else {
    test_level_collisions(report);
  }

  report.score = static_cast<float>(current_score());
  report.distance = camera.z;
  report.height = camera.y;
  report.forward_speed = _pwr_;
  std::snprintf(score, sizeof score, "Score: %i", current_score());
  return report;
}

}  // namespace veltrask
