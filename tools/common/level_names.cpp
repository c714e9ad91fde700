#include "common/level_names.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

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

// Whether `name` is the folder `play` gives a level from elsewhere: its stem, '-', 16 hex digits.
bool downloaded_folder(const std::string& name) {
  constexpr std::size_t hash_digits = 16;
  if (name.size() < hash_digits + 2 || name[name.size() - hash_digits - 1] != '-') return false;
  return name.find_first_not_of("0123456789abcdef", name.size() - hash_digits) == std::string::npos;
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
  if (shipped_level(table, shipped)) {
    return (player_folder() / "levels" / (table + ".hgh")).string();
  }
  std::error_code failure;
  if (table.empty() || table == "-" || table == "." || table == ".." ||
      table.find('/') != std::string::npos || fs::exists(table, failure)) {
    return table;
  }
  const fs::path folder = player_folder();
  if (table == "tunnel") return (folder / tunnel_table_name).string();
  // A level played from elsewhere, or a practice copy: the player's table of that name.
  const std::string name = table + ".hgh";
  if (fs::exists(folder / "levels" / name, failure)) return (folder / "levels" / name).string();
  std::vector<fs::path> found;
  for (fs::directory_iterator at(folder / "levels" / "other", failure), end; !failure && at != end;
       at.increment(failure)) {
    if (downloaded_folder(at->path().filename().string()) &&
        fs::exists(at->path() / name, failure)) {
      found.push_back(at->path() / name);
    }
  }
  if (found.size() == 1) return found.front().string();
  if (found.empty()) return table;  // a file of that name, as given: "cannot open" tells
  std::sort(found.begin(), found.end());
  std::string places;
  for (const fs::path& path : found) places += "\n  " + path.string();
  error("'" + table + "' names " + std::to_string(found.size()) +
        " tables of levels played from elsewhere; give one of them:" + places);
}

}  // namespace veltrask::tool
