// Where in its TOML description each box of a level was written, for messages that name boxes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veltrask::tool {

// Where each box of a level came from: the line of its [[box]] in a description that builds the
// very same bytes.
struct box_sources {
  std::string file;                // the description, as named in messages
  std::vector<std::size_t> lines;  // lines[i]: box i + 1; empty when no description is known
};

// "box 3", or "box 3 (my.toml:27)" when the description's line of box 3 is known.
std::string box_name(std::size_t box, const box_sources& sources);

}  // namespace veltrask::tool
