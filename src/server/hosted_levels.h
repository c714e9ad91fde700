// The levels a server hosts: the level files of one folder, known by name and by the hash of
// their bytes. A replay names its level by hash; a table is asked for by name, and only a name
// of this list is ever looked up (never used as a path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrask::server {

struct hosted_level {
  std::string name;   // "gates"
  std::string title;  // from levels.tsv beside the levels, or the name
  std::string file;   // "gates.lvl", in the folder
  std::uint64_t hash = 0;
};

struct hosted_levels {
  std::string folder;
  std::vector<hosted_level> levels;  // in levels.tsv's order, then by name
};

// The level files of `folder` (a levels.tsv in it or in its parent gives titles and order).
// Throws std::runtime_error with a sentence when the folder cannot be read.
hosted_levels find_levels(const std::string& folder);

const hosted_level* level_named(const hosted_levels& hosted, const std::string& name);
const hosted_level* level_hashed(const hosted_levels& hosted, std::uint64_t hash);

// The hash as the API shows it: 16 lower-case hex digits.
std::string hash_text(std::uint64_t hash);

}  // namespace veltrask::server
