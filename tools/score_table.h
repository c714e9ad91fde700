// Showing a level's ten-best table.
#pragma once

#include <iosfwd>
#include <string>

namespace veltrask::tool {

// Prints rank, name and score of every entry as the game reads the file, then what is wrong with
// it, if anything: a short or overlong file, names without their NUL ending or with bytes behind
// it, scores that are not whole numbers, entries out of order. Returns true when the table is
// sound. A file that cannot be read throws `fatal_error`.
bool print_score_table(const std::string& path, std::ostream& out);

}  // namespace veltrask::tool
