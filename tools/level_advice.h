// Advice for a level's author that needs no flight: colours the game clamps, and where in the
// TOML description each box the report names was written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "level_file.h"

namespace veltrask::tool {

// One warning for the course and for each box whose shown colour has components outside 0 to 1
// (OpenGL clamps them), as when a colour is written in 0-255 by mistake. A box the game shows
// textured has no colour to warn about.
std::vector<std::string> colour_warnings(const level_record& level);

// Where each box of a level came from: the line of its [[box]] in a description that builds the
// very same bytes.
struct box_sources {
  std::string file;                // the description, as named in messages
  std::vector<std::size_t> lines;  // lines[i]: box i + 1
};

// "box 3" becomes "box 3 (my.toml:27)" in a line of the report.
std::string with_source_lines(const std::string& line, const box_sources& sources);

}  // namespace veltrask::tool
