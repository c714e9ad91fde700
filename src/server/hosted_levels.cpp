/*
 * Reads a folder of level files into a list and answers lookups by name and by hash from it.
 * find_levels hashes the bytes of the .lvl files, then lets levels.tsv set titles and order. The
 * lookups hand out pointers into that list, so it must stay alive and unchanged while one is in
 * use.
 */
#include "server/hosted_levels.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>

#include "format/bytes_hash.h"
#include "format/file_io.h"

namespace veltrask::server {

namespace fs = std::filesystem;

namespace {

// levels.tsv: a level a line, its name and title split by a tab.
std::vector<std::pair<std::string, std::string>> titles_in(const fs::path& folder) {
  std::vector<std::pair<std::string, std::string>> titles;
  // The folder's own list comes first, and the first one that can be read is used alone: the two
  // are not merged.
  for (const fs::path& list : {folder / "levels.tsv", folder.parent_path() / "levels.tsv"}) {
    const std::optional<std::string> text = read_regular_file(list.string(), 1 << 20, true);
    if (!text) continue;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
      const std::size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      titles.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    break;
  }
  return titles;
}

}  // namespace

hosted_levels find_levels(const std::string& folder) {
  hosted_levels hosted;
  hosted.folder = fs::absolute(folder).lexically_normal().string();
  std::error_code failure;
  fs::directory_iterator entries(hosted.folder, failure);
  if (failure) {
    throw std::runtime_error("The levels folder " + hosted.folder +
                             " cannot be read: " + failure.message() + ".");
  }
  std::map<std::string, hosted_level> found;
  for (const fs::directory_entry& entry : entries) {
    if (entry.path().extension() != ".lvl") continue;
    const std::string name = entry.path().stem().string();
    if (name == "tunnel") continue;  // the tunnel's name on the board
    const std::optional<std::string> bytes =
        read_regular_file(entry.path().string(), std::size_t{64} << 20, true);
    if (!bytes) continue;
    found[name] = {name, name, entry.path().filename().string(), bytes_hash(*bytes)};
  }
  for (const auto& [name, title] : titles_in(hosted.folder)) {
    const auto level = found.find(name);
    // A listed name without a level file is passed over. Erasing a level once it is placed keeps a
    // second line of the same name, and the loop over the rest, from adding it again.
    if (level == found.end()) continue;
    level->second.title = title;
    hosted.levels.push_back(level->second);
    found.erase(level);
  }
  for (const auto& [name, level] : found) hosted.levels.push_back(level);
  return hosted;
}

const hosted_level* level_named(const hosted_levels& hosted, const std::string& name) {
  for (const hosted_level& level : hosted.levels) {
    if (level.name == name) return &level;
  }
  return nullptr;
}

// When two files hold the same bytes, the one earlier in the list answers.
const hosted_level* level_hashed(const hosted_levels& hosted, std::uint64_t hash) {
  for (const hosted_level& level : hosted.levels) {
    if (level.hash == hash) return &level;
  }
  return nullptr;
}

std::string hash_text(std::uint64_t hash) {
  // Sixteen digits and the terminating zero; 255 becomes 00000000000000ff.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace veltrask::server
