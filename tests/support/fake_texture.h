// Textures loaded by the reader under test (the headless seams): the file is read as the game
// reads it, but nothing is uploaded; each load hands out the next name.
#pragma once

#include <string>
#include <vector>

#include "headless/headless.h"

namespace veltrask::testing {

inline std::vector<std::string>& textures_loaded = headless::textures_loaded;  // in load order

}  // namespace veltrask::testing
