// A descriptor a launcher hands the game, named by its number in an environment variable.
#pragma once

namespace veltrask {

// The descriptor `text` names: digits only, above standard error (up to 1000000); -1 for any
// other text, or none.
int descriptor_named(const char* text);

}  // namespace veltrask
