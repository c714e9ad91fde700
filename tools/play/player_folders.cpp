#include "play/player_folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/install_paths.h"
#include "core/error.h"
#include "format/file_io.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// Makes the folders of `folder` that are missing, from the top down, each readable and writable
// by the player alone whatever the umask: another user who could write in one could plant links
// there, or take the names of the player's files.
void make_private_folders(const fs::path& folder) {
  fs::path at;
  for (const fs::path& part : folder) {
    at /= part;
    if (mkdir(at.c_str(), 0700) == 0) {
      if (chmod(at.c_str(), 0700) != 0) {
        error(at.string() + ": cannot make the folder the player's alone: " + system_reason(errno));
      }
    } else if (errno != EEXIST) {
      error(at.string() + ": cannot make the folder: " + system_reason(errno));
    }
  }
}

}  // namespace

// Makes `folder` and the folders above it as far as needed, then makes sure that the player's
// copies can go there: a folder of the player's own (not one that another user made, say in a
// shared XDG_DATA_HOME, where they could plant links to the player's files), that no one else may
// write in, reached through no link the kernel would refuse to follow.
void make_own_folder(const fs::path& folder) {
  make_private_folders(folder);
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
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    error(folder.string() +
          ": not used: other users may write in it, and could leave links there in place of "
          "the player's files; make it the player's alone with: chmod go-w " +
          folder.string());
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
