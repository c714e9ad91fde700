// The level tool's help as data: the overview that `--help` prints and, for each command, its
// usage, its line in the overview and what it does. The manual page is made from the same text
// at build time, so the two cannot tell different stories.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace veltrask::tool {

// Lines of text, each without its newline.
using text_lines = std::span<const std::string_view>;

struct command_help {
  std::string_view name;
  std::string_view usage;               // after "veltrask3d-level "
  std::string_view summary;             // its line in the overview
  std::span<const text_lines> details;  // what it does: paragraphs, a blank line between
};

// Every command's help, in the order the overview lists them.
std::span<const command_help> command_helps();

// The help of the command `name`; none for a word that is no command.
const command_help* find_help(std::string_view name);

// What a command does, its paragraphs one after another, each line ending in a newline.
std::string details_text(const command_help& help);

// What the tool does and the commands it has, one line each.
std::string overview_text();

}  // namespace veltrask::tool
