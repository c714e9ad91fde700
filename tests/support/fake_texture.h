// Textures loaded by the reader under test: the file is read as the game reads it, but nothing
// is uploaded; each load hands out the next name.
#pragma once

#include <string>
#include <vector>

namespace veltrask::testing {

extern std::vector<std::string> textures_loaded;  // file names, in load order

}  // namespace veltrask::testing
