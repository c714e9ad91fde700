/*
 * Works out where a practice flight begins and turns names of practice copies into distances and
 * back. The start takes its height from a winning plan when the check finds one, else from the
 * widest gap, and the level is then cut at that start. The two name functions are inverses: the
 * reader accepts a name only if the writer would give it again.
 */
#include "play/practice_copy.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "check/level_check.h"
#include "common/number_text.h"
#include "core/error.h"
#include "format/level_cut.h"

namespace veltrask::tool {

namespace {

// Where the plan is after the last tick that ends at or before `from`, if a flight wins. A
// search that cannot get the memory it needs finds no plan.
std::optional<float> planned_height(const level_record& level, float from, float speed,
                                    const std::string& texture_dir) {
  std::optional<check_result> checked;
  try {
    checked = check_level(level, {speed, texture_dir});
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const check_result& result = *checked;
  // A plan that does not win counts as none, so the caller falls back on the widest gap.
  if (!result.plan || !won(result)) return std::nullopt;
  float height = 0;
  // The points are taken in order of distance: with points at 99, 100 and 101 and `from` 100, the
  // height is that of the second. If even the first lies past `from`, the height stays 0, where a
  // flight begins.
  for (const flight_point& point : result.plan->flight) {
    if (point.distance > from) break;
    height = point.height;
  }
  return height;
}

}  // namespace

practice_start practice_start_at(const level_record& level, float from, float speed,
                                 const std::string& texture_dir) {
  // Written as negated comparisons so that a NaN is refused too.
  if (!(from > 0) || !(from < level.course.max_z)) {
    error("--from " + number(from) + ": the course runs from 0 to " + number(level.course.max_z) +
          "; practice starts between them");
  }
  if (!(speed > 0)) error("--from needs a positive --speed, not " + number(speed));
  practice_start start;
  start.from = from;
  start.speed = speed_past(from, speed);
  // The search gets the speed at the level's own start, not `start.speed`, because the plan is
  // flown from distance 0.
  if (const std::optional<float> height = planned_height(level, from, speed, texture_dir)) {
    start.height = *height;
    start.planned = true;
  } else {
    start.height = widest_gap(level, from);
  }
  return start;
}

level_record practice_level(const level_record& level, const practice_start& start) {
  return cut_level(level, start.from, start.height);
}

std::string practice_name(const std::string& stem, float from) {
  // The shortest text that reads back as `from` ("100.5", "1e-45"), written out in full.
  std::string text = fmt::format("{}", from);
  // The exponent is cut off the text here and added to the point's position below; stoi takes its
  // sign, as in "+20".
  int exponent = 0;
  if (const std::size_t e = text.find('e'); e != std::string::npos) {
    exponent = std::stoi(text.substr(e + 1));
    text.resize(e);
  }
  std::string digits = text;
  // `point` counts the digits before the decimal point: 3 for "100.5", whose digits become "1005".
  auto point = static_cast<long>(digits.size());
  if (const std::size_t dot = text.find('.'); dot != std::string::npos) {
    digits = text.substr(0, dot) + text.substr(dot + 1);
    point = static_cast<long>(dot);
  }
  point += exponent;
  // For 1e-45 the digits are "1" and `point` is 1 - 45 = -44, so 45 zeros go in front: one before
  // the '_' and 44 after it.
  if (point <= 0) {
    digits.insert(0, static_cast<std::size_t>(1 - point), '0');
    point = 1;
  }
  const auto whole = static_cast<std::size_t>(point);
  // A whole number gets no '_'. For 1e+20, `point` is 21 and 20 zeros follow the "1".
  if (whole >= digits.size()) {
    digits.append(whole - digits.size(), '0');
  } else {
    digits.insert(whole, 1, '_');
  }
  return stem + "-from-" + digits;
}

std::optional<practice_copy_name> practice_copy_of(const std::string& name) {
  constexpr std::string_view marker = "-from-";
  // The last marker counts, so the stem may be a practice name itself: "a-from-5-from-10" is
  // "a-from-5" from 10.
  const std::size_t at = name.rfind(marker);
  if (at == std::string::npos || at == 0) return std::nullopt;
  std::string text = name.substr(at + marker.size());
  // Keeps out signs, exponents, "inf" and hexadecimal, which strtof would read.
  if (text.empty() || text.find_first_not_of("0123456789_") != std::string::npos) {
    return std::nullopt;
  }
  std::replace(text.begin(), text.end(), '_', '.');
  // Reading stops at a second point: "1_2_3" gives 1.2, whose name ends in "1_2", so the
  // comparison below refuses it.
  const float from = std::strtof(text.c_str(), nullptr);
  practice_copy_name copy{name.substr(0, at), from};
  // Only the name `play` gives that distance: "x-from-07" or "x-from-1_50" are levels of their own.
  if (!(from > 0) || practice_name(copy.stem, from) != name) return std::nullopt;
  return copy;
}

}  // namespace veltrask::tool
