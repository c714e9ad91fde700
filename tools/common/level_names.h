// A level named on the command line: a shipped level's name or the path of a level file, the same
// way for every command that takes a level.
#pragma once

#include <string>

namespace veltrask::tool {

// The file a command reads for LEVEL: "-" (standard input) and a path as given; a shipped level's
// name is that level in the install; any other word is a file of that name in the working
// folder, if there is one. Anything else is an error that points at `levels`.
std::string level_file(const std::string& level);

// The ten-best table for TABLE in `scores`: a shipped level's name is the player's own table of
// that level (the one `play` keeps). A path, "-" and a file in the working folder are as given.
// Any other word is one of the player's own tables that `play` keeps: "tunnel" the tunnel's, a
// practice copy's in the level folder, or a level's from elsewhere in its folder
// levels/other/STEM-HASH (a word that names several of those is an error that lists them).
// A word that names none is a file, as given.
std::string table_file(const std::string& table);

// The name of the tunnel's table, which the game keeps in the folder it starts in.
inline constexpr const char* tunnel_table_name = "random generated.hgh";

}  // namespace veltrask::tool
