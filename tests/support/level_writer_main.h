// The command line shared by the programs that write named levels for the window tests:
//
//   PROGRAM KIND PATH
//
// Each program holds its own table of kinds; this writes the bytes of the one named to PATH.
#pragma once

#include <map>
#include <string>

namespace veltrask::testing {

using level_kinds = std::map<std::string, std::string (*)()>;

// Runs the command line: 0 when the file is written, 1 when it cannot be, 2 (with the usage and
// the known kinds on standard error) when the arguments are wrong.
int write_named_level(const char* program, const level_kinds& kinds, int argc,
                      const char* const* argv);

}  // namespace veltrask::testing
