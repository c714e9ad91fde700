#include "play/findings_cache.h"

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

}  // namespace

findings_cache::findings_cache(fs::path file, std::string tool_key, std::size_t cells)
    : file_(std::move(file)), tool_key_(std::move(tool_key)), cells_(cells) {
  if (!tool_key_.empty()) read();
}

void findings_cache::read() {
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
    if (fields.back() != hash_text(std::string_view(line).substr(0, last_tab))) continue;
    entry found{fields[1], level_cells(fields.begin() + 2, fields.end() - 1)};
    stored_[fields.front()] = std::move(found);
  }
}

std::string findings_cache::entry_line(const std::string& content_key, const entry& found) const {
  std::string line = content_key + '\t' + cell_text(found.name);
  for (const std::string& cell : found.cells) line += '\t' + cell_text(cell);
  return line + '\t' + hash_text(line);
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
  std::string text = std::string(cache_heading) + "\ntool " + tool_key_ + "\n";
  for (const auto& [key, used] : used_) text += entry_line(key, used) + "\n";
  if (text == read_text_) return;
  try {
    make_own_folder(file_.parent_path());
    std::string real;
    bool through_link = false;
    std::string why;
    if (!follow_links(file_.string(), real, through_link, why)) {
      error(file_.string() + ": not replaced: " + why);
    }
    remove_stale_temp_files(folder_of(real), process_start_time());
    if (const replace_failure fault = replace_whole(real, text, replace_policy{})) {
      error(real + ": cannot write: " + system_reason(fault.error_number));
    }
    read_text_ = std::move(text);
  } catch (const fatal_error& fault) {
    notes << "veltrask3d-level: the findings are not kept for next time: " << fault.message << "\n";
  }
}

std::string own_build_key() {
  return file_hash_text("/proc/self/exe").value_or("");
}

}  // namespace veltrask::tool
