#include "common/level_names.h"

#include <filesystem>
#include <system_error>

#include "common/install_paths.h"
#include "core/error.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// Whether `level` is written as a path: it holds a '/' or ends in ".lvl".
bool is_level_path(const std::string& level) {
  return level.find('/') != std::string::npos ||
         (level.size() > 4 && level.compare(level.size() - 4, 4, ".lvl") == 0);
}

// The installed level called `name`, if there is one.
bool shipped_level(const std::string& name, fs::path& file) {
  if (name.empty() || name == "." || name == ".." || name == "-" || is_level_path(name)) {
    return false;
  }
  std::error_code failure;
  file = data_folder() / "levels" / (name + ".lvl");
  return fs::is_regular_file(file, failure);
}

}  // namespace

std::string level_file(const std::string& level) {
  fs::path shipped;
  if (shipped_level(level, shipped)) return shipped.string();
  if (level == "-" || is_level_path(level)) return level;
  std::error_code failure;
  if (fs::exists(level, failure)) return level;
  error("no shipped level is called '" + level +
        "' (see 'veltrask3d-level levels'), nor is there a file of that name");
}

std::string table_file(const std::string& table) {
  fs::path shipped;
  if (shipped_level(table, shipped))
    return (player_folder() / "levels" / (table + ".hgh")).string();
  return table;
}

}  // namespace veltrask::tool
