/*
 * Turns a tick's report into debug lines. What a running tick saw is printed straight away, while
 * the lines about an ending are first gathered into a string, so that the same text can be
 * returned or printed. One helper words a tunnel crash and another a level file's end; both take
 * their values from the report alone.
 */
#include "core/traces.h"

#include <cstddef>
#include <cstdio>

namespace veltrask {

namespace {

// Appends one trace line, formatted as printf would, to `text`.
template <typename... Values>
void add_line(std::string& text, const char* format, Values... values) {
  char line[256];
  const int size = std::snprintf(line, sizeof line, format, values...);
  // A negative size is a formatting error: the line is dropped and `text` stays as it was.
  if (size < 0) return;
  // `size` leaves out the terminating NUL, so 255 characters still fit and 256 need the longer
  // buffer.
  if (static_cast<std::size_t>(size) < sizeof line) {
    text.append(line, static_cast<std::size_t>(size));
    return;
  }
  // Huge floats print hundreds of digits.
  std::string long_line(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(long_line.data(), long_line.size(), format, values...);
  text.append(long_line.data(), static_cast<std::size_t>(size));
}

// A level file's end: one line per box hit, the course's bounds passed, its far end.
void add_level_end(std::string& lines, const tick_report& report) {
  const level_outcome& end = report.level_end;
  for (int hit = 0; hit < end.boxes_hit; ++hit) {
    lines += "[D] Crashed on ispartof(container, camera).\n";
  }
  // These tests are independent: a tick that hit two boxes and also passed the upper bound gives
  // two box lines followed by the three for the bound.
  if (end.above) {
    lines += "[D] Crashed on if (camera.y > (level->max_y)).\n";
    add_line(lines, "[D] camera.y = %f, level->max_y = %f.\n", report.height, report.course_max_y);
    add_line(lines, "[D] pwr = %f\n", report.vertical_speed);
  }
  if (end.below) {
    lines += "[D] Crashed on if (camera.y < (level->min_y)).\n";
    add_line(lines, "[D] camera.y = %f, level->min_y = %f.\n", report.height, report.course_min_y);
    add_line(lines, "[D] pwr = %f\n", report.vertical_speed);
  }
  if (end.past_end) {
    lines += "[D] 'Crashed' (you won)\n";
    add_line(lines, "[D] camera.z = %f, level->max_z = %f.\n", report.distance,
             report.course_max_z);
  }
}

// The tunnel's end: the bar, or the floor or ceiling of the frame of the crash.
void add_tunnel_end(std::string& lines, const tick_report& report) {
  if (report.hit == hit_kind::bar) {
    lines += "[D] Crashed (hit an obstacle)\n";
    return;
  }
  lines +=
      "[D] Crashed on if ((camera.y < (level_tmp->MIN_Y_VERTEX)) || (camera.y > "
      "(level_tmp->MAX_Y_VERTEX))).\n";
  add_line(lines,
           "  [D] camera.y = %f\n  [D] level_tmp->vertex[0][0][Y] = %f\n  [D] "
           "level_tmp->vertex[2][0][Y] = %f.\n",
           report.height, report.frame_floor_y, report.frame_ceiling_y);
}

}  // namespace

void print_tick_traces(const tick_report& report) {
  if (!report.ran) return;
  if (report.tunnel) {
    std::printf("[D] lookat.y = %f, lookat.z = %f\n", report.centre.y, report.centre.z);
    const float(&x)[5] = report.look_ahead;
    std::printf("[D] x1 = %f, x2 = %f, x3 = %f, x4 = %f, x5 = %f\n", x[0], x[1], x[2], x[3], x[4]);
  } else {
    std::printf("[D] !!! gluLookAt is not supported for static levels\n");
  }
  if (report.speed_rose) {
    // Left without a newline on purpose; the next call finishes the line.
    std::printf("[D] _pwr_ (prev. value) : %f", report.speed_before);
    std::printf(", now _pwr_ : %f\n", report.forward_speed);
  }
}

std::string end_lines(const tick_report& report) {
  std::string lines;
  if (!report.crashed && !report.won) return lines;
  // Frame 0 is a valid crash frame, so only a negative number selects the level file's wording.
  if (report.crash_frame >= 0) {
    add_tunnel_end(lines, report);
  } else {
    add_level_end(lines, report);
  }
  return lines;
}

void print_end_traces(const tick_report& report) {
  const std::string lines = end_lines(report);
  // Written with `fputs` because the text is already formatted and brings its own newlines.
  if (!lines.empty()) std::fputs(lines.c_str(), stdout);
}

}  // namespace veltrask
