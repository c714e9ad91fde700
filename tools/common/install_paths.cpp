/*
 * Works out folders and the player's name without creating or checking any folder. Installed
 * folders are joined from the executable's place and relative paths fixed at build time; the
 * player's come from the environment, with the user database behind HOME.
 */
#include "common/install_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/error.h"
#include "format/table_format.h"

#ifndef VELTRASK_DATA_FROM_BIN
#error "VELTRASK_DATA_FROM_BIN: the installed data folder relative to the binary folder"
#endif
#ifndef VELTRASK_HELPERS_FROM_BIN
#error "VELTRASK_HELPERS_FROM_BIN: the installed helper programs' folder relative to the binary folder"
#endif

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// A relative HOME is ignored, as it would make the result depend on the working folder.
fs::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) error("cannot find the home folder");
  return entry->pw_dir;
}

// $VARIABLE/veltrask3d, or HOME/DEFAULT/veltrask3d when the variable is unset, empty or relative,
// as the XDG base folders are read.
fs::path xdg_folder(const char* variable, const char* fallback) {
  const char* xdg = std::getenv(variable);
  const fs::path base =
      (xdg != nullptr && xdg[0] == '/') ? fs::path(xdg) : home_folder() / fallback;
  return base / "veltrask3d";
}

}  // namespace

fs::path own_folder() {
  std::error_code failure;
  // The link leads to the real executable, so starting the tool through a symlink elsewhere still
  // finds its install.
  const fs::path self = fs::read_symlink("/proc/self/exe", failure);
  if (failure) error("cannot find the tool's own executable: " + failure.message());
  return self.parent_path();
}

fs::path data_folder() {
  // Folds ".." by text alone: /opt/bin with ../share becomes /opt/share.
  return (own_folder() / VELTRASK_DATA_FROM_BIN).lexically_normal();
}

fs::path helper_folder() {
  return (own_folder() / VELTRASK_HELPERS_FROM_BIN).lexically_normal();
}

fs::path player_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

fs::path state_folder() {
  return xdg_folder("XDG_STATE_HOME", ".local/state");
}

fs::path cache_folder() {
  return xdg_folder("XDG_CACHE_HOME", ".cache");
}

std::string login_name() {
  std::string name;
  // LOGNAME is read only when the user database gives no name; an empty name from either becomes
  // "player".
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    name = entry->pw_name;
  } else if (const char* logname = std::getenv("LOGNAME"); logname != nullptr) {
    name = logname;
  }
  if (name.empty()) name = "player";
  // Leaves one byte of the name field for its NUL. The cut counts bytes, so it may split a UTF-8
  // character.
  return name.substr(0, highscore_name_size - 1);
}

}  // namespace veltrask::tool
