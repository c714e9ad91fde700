#include "play/player_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "common/install_paths.h"
#include "core/error.h"
#include "format/file_io.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

// Makes `folder` and the folders above it as far as needed, then makes sure that the player's
// copies can go there: a folder of the player's own (not one that another user made, say in a
// shared XDG_DATA_HOME, where they could plant links to the player's files), reached through no
// link the kernel would refuse to follow.
void make_own_folder(const fs::path& folder) {
  std::error_code failure;
  fs::create_directories(folder, failure);
  if (failure) error(folder.string() + ": cannot make the folder: " + failure.message());
  std::string end;
  bool through_link = false;
  std::string why;
  if (!follow_links(folder.string(), end, through_link, why)) {
    error(folder.string() + ": not used: " + why);
  }
  struct stat info {};
  if (lstat(end.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error(folder.string() + ": not a folder");
  }
  if (info.st_uid != geteuid()) {
    error(folder.string() +
          ": not used: it is another user's folder, and play keeps its files "
          "only in folders of the player's own");
  }
}

// The player's folders from $XDG_DATA_HOME/veltrask3d down to `folder`, each made and checked.
void make_player_folder(const fs::path& folder) {
  const fs::path base = player_folder();
  fs::path at = base;
  make_own_folder(at);
  for (const fs::path& part : folder.lexically_relative(base)) {
    if (part == ".") continue;
    at /= part;
    make_own_folder(at);
  }
}

}  // namespace veltrask::tool
