/*
 * Turns a box number into the label that messages use.
 */
#include "source/source_lines.h"

namespace veltrask::tool {

std::string box_name(std::size_t box, const box_sources& sources) {
  std::string name = "box " + std::to_string(box);
  // Boxes count from 1, so box 3 reads lines[2] and box 0 stays bare.
  if (box >= 1 && box <= sources.lines.size()) {
    name += " (" + sources.file + ":" + std::to_string(sources.lines[box - 1]) + ")";
  }
  return name;
}

}  // namespace veltrask::tool
