/*
 * Builds colour warnings for a level and adds source positions to report lines. The two parts
 * share no state and meet only in the text "box N", counted from 1: `colour_warnings` writes it,
 * and `with_source_lines` finds it and looks up entry N - 1.
 */
#include "level_advice.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "level_format.h"
#include "number_text.h"

namespace veltrask::tool {

namespace {

// The components of every corner's colour outside 0 to 1, as a warning, or "".
std::string colour_fault(const box_body& box, const std::string& name) {
  // The range starts at the allowed bounds and only widens: a lone bad component of 255 gives 0 to
  // 255, a lone -2 gives -2 to 1.
  double low = 0;
  double high = 1;
  bool odd = false;
  bool nan = false;
  for (const auto& face : box.color) {
    for (const auto& corner : face) {
      for (const float component : corner) {
        // NaN fails both comparisons below, so without its own test it would go unreported.
        if (std::isnan(component)) {
          nan = true;
        } else if (component < 0 || component > 1) {
          odd = true;
          low = std::min(low, static_cast<double>(component));
          high = std::max(high, static_cast<double>(component));
        }
      }
    }
  }
  if (!odd && !nan) return "";
  std::string text = name + " has colour components outside 0 to 1";
  if (odd) text += " (from " + number(low) + " to " + number(high) + ")";
  if (nan) text += odd ? ", and NaN" : " (NaN)";
  text += "; the game clamps them";
  // A slight excess such as 1.2 gets the clamping warning without this hint.
  if (high > 1.5) {
    text +=
        ", so " + number(high) + " shows as 1: for 0-255 values write \"#rrggbb\" or divide by 255";
  }
  return text;
}

}  // namespace

std::vector<std::string> colour_warnings(const level_record& level) {
  std::vector<std::string> warnings;
  std::string fault = colour_fault(level.course, "the course");
  if (!fault.empty()) warnings.push_back(fault);
  for (std::size_t i = 0; i < level.records.size(); ++i) {
    const box_record& record = level.records[i];
    // A textured box shows its texture in place of its colours; a record with neither bit shows
    // nothing.
    if (record.textured() || (record.header & QUAD_COLOR) == 0) continue;
    fault = colour_fault(record.box, "box " + std::to_string(i + 1));
    if (!fault.empty()) warnings.push_back(fault);
  }
  return warnings;
}

std::string with_source_lines(const std::string& line, const box_sources& sources) {
  static const std::string word = "box ";
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = line.find(word, at);
    if (found == std::string::npos) break;
    std::size_t end = found + word.size();
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])) != 0) ++end;
    // Copying through the digits and moving `at` before the tests means `continue` drops no text
    // and the search always advances.
    out.append(line, at, end - at);
    at = end;
    // Keeps "skybox 3" from being taken for box 3.
    const bool whole_word =
        found == 0 || std::isalnum(static_cast<unsigned char>(line[found - 1])) == 0;
    const std::size_t digits = end - found - word.size();
    // Nine digits fit any unsigned long, so `stoul` cannot throw.
    if (!whole_word || digits == 0 || digits > 9) continue;
    const std::size_t index = std::stoul(line.substr(found + word.size(), digits));
    // With five lines, "box 3" takes lines[2], while "box 0" and "box 6" stay as they are.
    if (index >= 1 && index <= sources.lines.size()) {
      out += " (" + sources.file + ":" + std::to_string(sources.lines[index - 1]) + ")";
    }
  }
  out.append(line, at, std::string::npos);
  return out;
}

}  // namespace veltrask::tool
