// The findings of place, texture and colour: what is wrong with the course and each box, from the
// file alone.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "check/check_parts.h"
#include "format/file_io.h"
#include "format/flight.h"
#include "format/scene.h"

namespace veltrask::tool {

namespace {

bool within(float value, float low, float high) {
  return low <= value && value <= high;
}
bool overlaps(float low, float high, float other_low, float other_high) {
  return low < other_high && other_low < high;
}

// What the game makes of a texture file: nothing for one it reads, with its size in `size`, else
// why it stops. The game opens a texture without waiting and reads it only when it is a regular
// file; a folder, FIFO, socket or device is refused ("Can't open texture file!"). The verdict for
// a regular file is the game's own open and read of the bytes it takes (a file whose read fails,
// such as /proc/self/mem, stops the game as one it cannot open does); anything else is not opened
// at all, so that a device is never touched.
std::optional<texture_trouble> texture_fault(const std::string& name, const std::string& path,
                                             std::uintmax_t& size, std::string& reason) {
  if (name.empty()) return texture_trouble::empty_name;
  struct stat about {};
  if (stat(path.c_str(), &about) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return texture_trouble::missing;
    reason = std::strerror(errno);
    return texture_trouble::cannot_stat;
  }
  if (S_ISDIR(about.st_mode)) return texture_trouble::folder;
  if (S_ISFIFO(about.st_mode)) return texture_trouble::fifo;
  if (S_ISSOCK(about.st_mode)) return texture_trouble::socket;
  if (S_ISCHR(about.st_mode) || S_ISBLK(about.st_mode)) return texture_trouble::device;
  if (!S_ISREG(about.st_mode)) return texture_trouble::not_regular;
  const unique_fd file = open_regular_file(path);
  if (!file) {
    reason = std::strerror(errno);
    return texture_trouble::cannot_read;
  }
  if (fstat(file.get(), &about) != 0) {
    reason = std::strerror(errno);
    return texture_trouble::cannot_stat;
  }
  if (!read_open_file(file.get(), level_texture_bytes, false)) {
    reason = std::strerror(errno);
    return texture_trouble::cannot_read;
  }
  size = static_cast<std::uintmax_t>(about.st_size);
  return std::nullopt;
}

// What the game makes of each texture it is asked for, looked at once: the game too reads a
// texture once however many boxes name it.
struct texture_verdict {
  std::optional<texture_trouble> trouble;
  std::uintmax_t size = 0;
  std::string reason;
};

// The components of every corner's colour outside 0 to 1, if any.
std::optional<colour_fault> colour_of(const box_body& box) {
  colour_fault fault;
  for (const auto& face : box.color) {
    for (const auto& corner : face) {
      for (const float component : corner) {
        if (std::isnan(component)) {
          fault.nan = true;
        } else if (component < 0 || component > 1) {
          fault.out_of_range = true;
          fault.low = std::min(fault.low, static_cast<double>(component));
          fault.high = std::max(fault.high, static_cast<double>(component));
        }
      }
    }
  }
  if (!fault.out_of_range && !fault.nan) return std::nullopt;
  return fault;
}

// The x a box's corners span: where the picture shows it across the course.
std::pair<float, float> drawn_x(const box_body& box) {
  float left = box.vertex[0][0][X];
  float right = left;
  for (const auto& face : box.vertex) {
    for (const auto& corner : face) {
      left = std::min(left, corner[X]);
      right = std::max(right, corner[X]);
    }
  }
  return {left, right};
}

// Where box `i` (0-based) lies against the course; whether it lies wholly outside.
bool check_place(std::size_t i, const box_body& box, const box_body& course, check_result& result) {
  if (inside_box(box, 0, 0)) {
    result.boxes.push_back(finding_of(i + 1, box_fault::start_inside));
  }
  const bool apart = !overlaps(box.min_y, box.max_y, course.min_y, course.max_y) ||
                     !overlaps(box.min_z, box.max_z, course.min_z, course.max_z) ||
                     !overlaps(box.min_x, box.max_x, course.min_x, course.max_x);
  const bool inside = within(box.min_y, course.min_y, course.max_y) &&
                      within(box.max_y, course.min_y, course.max_y) &&
                      within(box.min_z, course.min_z, course.max_z) &&
                      within(box.max_z, course.min_z, course.max_z) &&
                      within(box.min_x, course.min_x, course.max_x) &&
                      within(box.max_x, course.min_x, course.max_x);
  if (apart) {
    result.boxes.push_back(finding_of(i + 1, box_fault::outside));
  } else if (!inside) {
    result.boxes.push_back(finding_of(i + 1, box_fault::reaches_outside));
  }
  // The game tests no x: a box beside the course still stops flights at its height and
  // distance, so every box goes into the flight search.
  if (!overlaps(box.min_x, box.max_x, course.min_x, course.max_x)) {
    result.boxes.push_back(finding_of(i + 1, box_fault::beside));
  } else if (const auto [left, right] = drawn_x(box);
             !(left <= course.min_x && course.max_x <= right)) {
    // Drawn as a post or a ledge to fly beside, it stops every flight across the whole width.
    box_finding finding = finding_of(i + 1, box_fault::narrow);
    finding.drawn_x[0] = left;
    finding.drawn_x[1] = right;
    result.boxes.push_back(finding);
  }
  return apart;
}

}  // namespace

box_finding finding_of(std::size_t box, box_fault fault) {
  box_finding finding;
  finding.box = box;
  finding.fault = fault;
  return finding;
}

void check_textures(const level_record& level, const check_options& options, check_result& result) {
  std::map<std::string, texture_verdict> verdicts;  // by the path looked for
  const std::vector<box_record>& boxes = level.records.boxes();
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const box_record& record = boxes[k];
    if (!record.textured()) continue;
    const std::size_t i = level.records.index_of_box(k);
    ++result.textured_boxes;
    box_finding finding = finding_of(i + 1, box_fault::texture);
    finding.texture_name = record.texture_name();
    finding.path = (std::filesystem::path(options.texture_dir) / finding.texture_name).string();
    auto [seen, first] = verdicts.try_emplace(finding.path);
    texture_verdict& verdict = seen->second;
    if (first) {
      verdict.trouble =
          texture_fault(finding.texture_name, finding.path, verdict.size, verdict.reason);
    }
    finding.size = verdict.size;
    finding.reason = verdict.reason;
    if (verdict.trouble) {
      finding.texture = *verdict.trouble;
    } else if (finding.size != level_texture_bytes) {
      finding.texture = texture_trouble::wrong_size;
    } else {
      continue;
    }
    result.boxes.push_back(std::move(finding));
  }
}

// The course and each box whose shown colour has components outside 0 to 1 (OpenGL clamps them),
// as when a colour is written in 0-255 by mistake. A box the game shows textured has no colour
// to fault; a record with neither bit shows nothing.
void check_colours(const level_record& level, check_result& result) {
  result.course.colour = colour_of(level.course);
  const std::vector<box_record>& boxes = level.records.boxes();
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const box_record& record = boxes[k];
    if (record.textured() || (record.header & QUAD_COLOR) == 0) continue;
    const std::size_t i = level.records.index_of_box(k);
    if (const std::optional<colour_fault> fault = colour_of(record.box)) {
      box_finding finding = finding_of(i + 1, box_fault::colour);
      finding.colour = *fault;
      result.boxes.push_back(std::move(finding));
    }
  }
}

void check_course(const level_record& stored, check_result& result) {
  const box_body& course = stored.course;
  course_findings& found = result.course;
  found.no_room = !(course.min_y < course.max_y);
  found.far_end_behind = !(course.max_z > 0);
  found.start_stored = stored.start[0] != 0 || stored.start[1] != 0 || stored.start[2] != 0;
  found.start_outside_height = 0 > course.max_y || 0 < course.min_y;
  found.start_outside_distance = !within(0, course.min_z, course.max_z);
}

std::vector<obstacle> check_boxes(const level_record& stored, check_result& result) {
  std::vector<obstacle> boxes;
  std::size_t i = 0;
  for (auto record = stored.records.begin(); record != stored.records.end(); ++record, ++i) {
    const box_body& box = record->box;
    if (!record->kept()) {
      // A run of records without a box is one finding: a file of a million one-byte records
      // gets one line, not a million.
      if (!result.boxes.empty() && result.boxes.back().fault == box_fault::no_box &&
          result.boxes.back().last == i) {
        result.boxes.back().last = i + 1;
      } else {
        box_finding finding = finding_of(i + 1, box_fault::no_box);
        finding.last = i + 1;
        result.boxes.push_back(std::move(finding));
      }
      continue;
    }
    if (!(box.min_y < box.max_y && box.min_z < box.max_z)) {
      result.boxes.push_back(finding_of(i + 1, box_fault::never_hit));
      continue;
    }
    const bool apart = check_place(i, box, stored.course, result);
    boxes.push_back({i + 1, &box, apart});
  }
  return boxes;
}

}  // namespace veltrask::tool
