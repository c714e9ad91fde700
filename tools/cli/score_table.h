// Showing a level's ten-best table.
#pragma once

#include <iosfwd>
#include <string>

namespace veltrask::tool {

// Prints rank, name and score of every entry as the game reads the file ("-": standard input),
// then what is wrong with it, if anything: a short or overlong file, bytes behind a name's NUL,
// scores that are not whole numbers, entries out of order. Returns true when the table is sound.
// A file that cannot be read, or is no table at all (another kind of file, a length that is not
// a whole number of entries, a name with no NUL), throws `fatal_error` saying so.
bool print_score_table(const std::string& path, std::ostream& out);

}  // namespace veltrask::tool
