// Reading the command line: `veltrask3d speed name [level_file_name]`.
#pragma once

namespace veltrask {

// Sets `random_level`, `_pwr_`, `highscorer` and `level_file_name` from the arguments. A wrong
// argument count, or a speed that is not a finite number, ends through `error`.
void parse_command_line(int argc, const char* const* argv);

}  // namespace veltrask
