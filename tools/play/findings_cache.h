// What `levels` finds of each level, kept between calls in the player's cache folder, so that a
// second call answers at once. An entry is keyed by the level file's content and the whole cache
// by the tool's own executable: a changed level is checked again, and a new tool never reads an
// old tool's findings. Each entry carries a check of its line keyed by the player's own key
// (kept beside the cache, readable by the player alone) and bound to the player and the cache's
// file: a damaged entry, or one another user wrote, is checked again and written anew, never
// shown. The check is a keyed 64-bit FNV-1a, which tells the player's own entries from anyone
// else's without the key; it is no cryptographic signature.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veltrask::tool {

// The cells of a level's row in `levels` that come from checking it (no tab or line break in
// them: those become spaces).
using level_cells = std::vector<std::string>;

class findings_cache {
 public:
  // The cache in `file`, of the tool whose build is `tool_key`, whose entries hold `cells` cells
  // each. A missing, unreadable or damaged file, or another build's, is an empty cache.
  findings_cache(std::filesystem::path file, std::string tool_key, std::size_t cells);

  // The cells of the level `name` whose content hashes to `content_key`: the cache's when it
  // holds them, else what `work` finds, kept for next time.
  level_cells cells_of(const std::string& name, const std::string& content_key,
                       const std::function<level_cells()>& work);

  // Writes the file again, whole or not at all, when an entry was added or the file held
  // anything but the entries used now; only the entries used in this run are kept. A cache that
  // cannot be written is told of on `notes`; the listing never fails for it.
  void keep(std::ostream& notes);

 private:
  struct entry {
    std::string name;
    level_cells cells;
  };
  std::string entry_line(const std::string& content_key, const entry& found) const;
  std::string key_file() const;
  // The keyed check of an entry's line.
  std::string check_of(std::string_view line) const;
  void read();
  // A new key for the player, kept whole beside the cache, 0600; through `error` when it cannot
  // be kept.
  void make_key();

  std::filesystem::path file_;
  std::string tool_key_;
  std::size_t cells_;
  std::map<std::string, entry> stored_;              // by content key, as read
  std::vector<std::pair<std::string, entry>> used_;  // by content key, in the order used
  std::string read_text_;                            // the file as read, to tell whether it changes
  std::string key_;  // the player's key as hex digits; empty until read or made
};

// The key of the running tool's build: a hash of its own executable. Empty when it cannot be
// read, which keeps no findings at all.
std::string own_build_key();

}  // namespace veltrask::tool
