// The player's own folders: made where missing, and used only when they are the player's.
#pragma once

#include <filesystem>

namespace veltrask::tool {

// Makes `folder` and the folders above it as far as needed, then makes sure that the player's
// files can go there: a folder of the player's own, reached through no link the kernel would
// refuse to follow. Ends through `error` otherwise.
void make_own_folder(const std::filesystem::path& folder);

// The player's folders from $XDG_DATA_HOME/veltrask3d down to `folder`, each made and checked.
void make_player_folder(const std::filesystem::path& folder);

}  // namespace veltrask::tool
