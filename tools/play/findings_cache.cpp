#include "play/findings_cache.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <sstream>
#include <string_view>
#include <utility>

#include "common/content_hash.h"
#include "core/error.h"
#include "format/file_io.h"
#include "play/player_folders.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// The first line of the file; the second names the tool's build.
constexpr std::string_view cache_heading = "veltrask3d-level levels findings";
// A cache larger than this is no cache of this tool's (a few lines a level).
constexpr std::size_t cache_limit = std::size_t{1} << 20U;

bool is_hash_text(std::string_view text) {
  return text.size() == 16 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at = line.find(separator); at != std::string::npos;
       at = line.find(separator, from)) {
    parts.push_back(line.substr(from, at - from));
    from = at + 1;
  }
  parts.push_back(line.substr(from));
  return parts;
}

// A cell as it goes into a line: tabs and line breaks would end it.
std::string cell_text(std::string cell) {
  for (char& c : cell) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return cell;
}

constexpr std::size_t key_bytes = 32;  // the player's key, kept as 64 hex digits

bool is_key_text(std::string_view text) {
  return text.size() == 2 * key_bytes &&
         text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The player's key at `path`: a regular file of the player's own that no one else may read or
// write, holding the key alone. Empty otherwise.
std::string read_key(const std::string& path) {
  const unique_fd fd = open_regular_file(path);
  struct stat status {};
  if (!fd || fstat(fd.get(), &status) != 0 || status.st_uid != geteuid() ||
      (status.st_mode & 077) != 0) {
    return "";
  }
  const std::optional<std::string> text = read_open_file(fd.get(), 2 * key_bytes + 1, false);
  if (!text || !is_key_text(*text)) return "";
  return *text;
}

// A new key from the kernel's random bytes, as hex digits; empty when there are none.
std::string new_key() {
  std::array<unsigned char, key_bytes> bytes{};
  if (getrandom(bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return "";
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    text += digits[byte >> 4U];
    text += digits[byte & 0xFU];
  }
  return text;
}

}  // namespace

findings_cache::findings_cache(fs::path file, std::string tool_key, std::size_t cells)
    : file_(std::move(file)), tool_key_(std::move(tool_key)), cells_(cells) {
  if (!tool_key_.empty()) read();
}

std::string findings_cache::key_file() const {
  return file_.string() + ".key";
}

std::string findings_cache::check_of(std::string_view line) const {
  // The key around what it vouches for, with the player and the cache's own file: an entry
  // another user wrote, or one copied from another file, does not check.
  const std::string player = std::to_string(geteuid());
  const std::string file = file_.string();
  content_hash check;
  for (const std::string_view part : {std::string_view(key_), std::string_view(player),
                                      std::string_view(file), line, std::string_view(key_)}) {
    check.add(part);
    check.add(std::string_view("\0", 1));
  }
  return check.text();
}

void findings_cache::read() {
  key_ = read_key(key_file());
  if (key_.empty()) return;  // no entry can be checked: all are found anew
  std::optional<std::string> text = read_regular_file(file_.string(), cache_limit, true);
  if (!text) return;
  read_text_ = std::move(*text);
  std::istringstream lines(read_text_);
  std::string line;
  if (!std::getline(lines, line) || line != cache_heading) return;
  if (!std::getline(lines, line) || line != "tool " + tool_key_) return;
  while (std::getline(lines, line)) {
    // content key, name, the cells, then the checksum of everything before its tab.
    const std::vector<std::string> fields = split(line, '\t');
    if (fields.size() != cells_ + 3 || !is_hash_text(fields.front())) continue;
    const std::size_t last_tab = line.rfind('\t');
    if (fields.back() != check_of(std::string_view(line).substr(0, last_tab))) continue;
    entry found{fields[1], level_cells(fields.begin() + 2, fields.end() - 1)};
    stored_[fields.front()] = std::move(found);
  }
}

std::string findings_cache::entry_line(const std::string& content_key, const entry& found) const {
  std::string line = content_key + '\t' + cell_text(found.name);
  for (const std::string& cell : found.cells) line += '\t' + cell_text(cell);
  return line + '\t' + check_of(line);
}

level_cells findings_cache::cells_of(const std::string& name, const std::string& content_key,
                                     const std::function<level_cells()>& work) {
  for (const auto& [key, used] : used_) {
    if (key == content_key) return used.cells;
  }
  entry found{name, {}};
  if (const auto stored = stored_.find(content_key); stored != stored_.end()) {
    found.cells = stored->second.cells;
  } else {
    found.cells = work();
    found.cells.resize(cells_);
  }
  used_.emplace_back(content_key, found);
  return found.cells;
}

void findings_cache::keep(std::ostream& notes) {
  if (tool_key_.empty()) return;
  try {
    // Without the player's key nothing was read: the entries are written anew under a new one.
    const bool keyless = key_.empty();
    if (keyless) {
      make_own_folder(file_.parent_path());
      make_key();
    }
    std::string text = std::string(cache_heading) + "\ntool " + tool_key_ + "\n";
    for (const auto& [key, used] : used_) text += entry_line(key, used) + "\n";
    if (text == read_text_) return;
    if (!keyless) make_own_folder(file_.parent_path());
    const replace_failure fault = replace_name(file_.string(), text, replace_policy{});
    if (fault.what_there != nullptr) {
      error(file_.string() + ": left as it is: it is " + fault.what_there);
    }
    if (fault) error(file_.string() + ": cannot write: " + system_reason(fault.error_number));
    read_text_ = std::move(text);
  } catch (const fatal_error& fault) {
    notes << "veltrask3d-level: the findings are not kept for next time: " << fault.message << "\n";
  }
}

void findings_cache::make_key() {
  key_ = new_key();
  if (key_.empty()) error(key_file() + ": no random bytes for the player's key");
  const std::string path = key_file();
  replace_failure fault = create_whole(path, key_, 0600);
  if (fault && fault.error_number == EEXIST) {
    // Another `levels` made one first, or one is there that is not the player's alone.
    if (std::string kept = read_key(path); !kept.empty()) {
      key_ = std::move(kept);
      return;
    }
    replace_policy policy;
    policy.mode = 0600;
    fault = replace_name(path, key_, policy);
  }
  if (fault.what_there != nullptr) {
    error(path + ": left as it is: it is " + fault.what_there);
  }
  if (fault) error(path + ": cannot write: " + system_reason(fault.error_number));
}

std::string own_build_key() {
  return file_hash_text("/proc/self/exe").value_or("");
}

}  // namespace veltrask::tool
