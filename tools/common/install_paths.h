// Where an install keeps its data and where a player's own files go. The installed data is found
// relative to the tool's own executable, so an install works under any prefix; the player's
// files follow the XDG base folders.
#pragma once

#include <filesystem>
#include <string>

namespace veltrask::tool {

// The folder of the running tool's executable.
std::filesystem::path own_folder();

// The installed data: share/veltrask3d beside the binary folder. The shipped levels are in its
// `levels` folder, listed in its levels.tsv.
std::filesystem::path data_folder();

// The install's helper programs (libexec/veltrask3d beside the binary folder): the game without
// a window that `replay --verify` runs.
std::filesystem::path helper_folder();

// $XDG_DATA_HOME/veltrask3d (default ~/.local/share/veltrask3d): the player's level copies and
// their ten-best tables. A relative or empty XDG_DATA_HOME counts as unset.
std::filesystem::path player_folder();

// $XDG_STATE_HOME/veltrask3d (default ~/.local/state/veltrask3d): the logs of the last games.
std::filesystem::path state_folder();

// $XDG_CACHE_HOME/veltrask3d (default ~/.cache/veltrask3d): what the tool keeps to answer sooner.
std::filesystem::path cache_folder();

// The login name, cut to the 19 bytes the game keeps of a name.
std::string login_name();

}  // namespace veltrask::tool
