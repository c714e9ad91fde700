#include "level_play.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "error.h"
#include "file_io.h"
#include "highscore.h"
#include "level_check.h"
#include "level_file.h"
#include "level_format.h"

#ifndef VELTRASK_DATA_FROM_BIN
#error "VELTRASK_DATA_FROM_BIN: the installed data folder relative to the binary folder"
#endif

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// Far above any real level (100,000 boxes make 60 MB) or texture (196,608 bytes).
constexpr std::size_t file_size_limit = std::size_t{1} << 28;
// The speeds `levels` examines.
constexpr std::array<int, 5> listed_speeds = {1, 2, 3, 4, 5};

// --- where things are ---------------------------------------------------------------------

fs::path own_folder() {
  std::error_code failure;
  const fs::path self = fs::read_symlink("/proc/self/exe", failure);
  if (failure) error("cannot find the tool's own executable: " + failure.message());
  return self.parent_path();
}

// The installed data: share/veltrask3d beside the binary folder.
fs::path data_folder() {
  return (own_folder() / VELTRASK_DATA_FROM_BIN).lexically_normal();
}

fs::path home_folder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return home;
  const passwd* entry = getpwuid(getuid());
  if (entry == nullptr || entry->pw_dir == nullptr) error("cannot find the home folder");
  return entry->pw_dir;
}

// $XDG_DATA_HOME/veltrask3d; a relative or empty XDG_DATA_HOME counts as unset.
fs::path player_folder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const fs::path base =
      (xdg != nullptr && xdg[0] == '/') ? fs::path(xdg) : home_folder() / ".local" / "share";
  return base / "veltrask3d";
}

// The login name, cut to the 19 bytes the game keeps of a name.
std::string login_name() {
  std::string name;
  if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_name != nullptr) {
    name = entry->pw_name;
  } else if (const char* logname = std::getenv("LOGNAME"); logname != nullptr) {
    name = logname;
  }
  if (name.empty()) name = "player";
  return name.substr(0, highscore_name_size - 1);
}

bool is_level_path(const std::string& level) {
  return level.find('/') != std::string::npos ||
         (level.size() > 4 && level.compare(level.size() - 4, 4, ".lvl") == 0);
}

void make_folder(const fs::path& folder) {
  std::error_code failure;
  fs::create_directories(folder, failure);
  if (failure) error(folder.string() + ": cannot make the folder: " + failure.message());
}

// --- copies into the player's folder --------------------------------------------------------

// A regular file's bytes and times; never waits on a FIFO, refuses anything past the limit.
struct file_contents {
  std::string bytes;
  timespec modified{};
};

file_contents read_regular_file(const fs::path& path) {
  const unique_fd in(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (in.get() < 0 || fstat(in.get(), &info) != 0) {
    error(path.string() + ": cannot open: " + std::strerror(errno));
  }
  if (!S_ISREG(info.st_mode)) error(path.string() + ": not a regular file");
  if (static_cast<std::size_t>(info.st_size) > file_size_limit) {
    error(path.string() + ": too large");
  }
  file_contents contents;
  contents.modified = info.st_mtim;
  std::array<char, 65536> buffer{};
  for (;;) {
    const ssize_t got = read(in.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error(path.string() + ": cannot read: " + std::strerror(errno));
    if (got == 0) break;
    contents.bytes.append(buffer.data(), static_cast<std::size_t>(got));
    if (contents.bytes.size() > file_size_limit) error(path.string() + ": too large");
  }
  return contents;
}

// Writes `contents` to `target` whole or not at all: a temporary file in the same folder, every
// write checked, synced, given the source's modification time (which is how a later, newer
// install is recognised) and the old copy's mode, then renamed over the old copy. A symbolic link
// at `target` is followed, so the file it names is replaced and the link stays.
void replace_file(const fs::path& target, const file_contents& contents) {
  fs::path real = target;
  std::error_code failure;
  if (fs::is_symlink(fs::symlink_status(target, failure))) {
    real = fs::canonical(target, failure);
    if (failure) error(target.string() + ": cannot follow the link: " + failure.message());
  }
  const mode_t mask = umask(0);
  umask(mask);
  mode_t mode = 0666 & ~mask;
  struct stat old {};
  if (stat(real.c_str(), &old) == 0) mode = old.st_mode & 07777;

  std::string temp = (real.parent_path() / ("." + real.filename().string() + ".XXXXXX")).string();
  const unique_fd out(mkostemp(temp.data(), O_CLOEXEC));
  if (out.get() < 0) error(real.string() + ": cannot write: " + std::strerror(errno));
  const auto fail = [&](const std::string& what) {
    const int cause = errno;
    unlink(temp.c_str());
    error(real.string() + ": cannot " + what + ": " + std::strerror(cause));
  };
  std::size_t done = 0;
  while (done < contents.bytes.size()) {
    const ssize_t put =
        write(out.get(), contents.bytes.data() + done, contents.bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) fail("write");
    done += static_cast<std::size_t>(put);
  }
  const std::array<timespec, 2> times = {contents.modified, contents.modified};
  if (fsync(out.get()) != 0) fail("write");
  if (fchmod(out.get(), mode) != 0) fail("set the mode of");
  if (futimens(out.get(), times.data()) != 0) fail("set the time of");
  if (rename(temp.c_str(), real.c_str()) != 0) fail("replace");
}

bool newer(const timespec& a, const timespec& b) {
  return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
}

// Puts `source` into `folder` under its own name unless the copy there is as new as it. A copy the
// player changed since stays until the source changes again. Tables are never written.
void update_copy(const fs::path& source, const fs::path& folder) {
  const fs::path target = folder / source.filename();
  if (target.extension() == ".hgh") {
    error(source.string() + ": a copy would replace the ten-best table " + target.string());
  }
  std::error_code failure;
  if (fs::equivalent(source, target, failure)) return;
  struct stat copy {};
  struct stat original {};
  if (stat(source.c_str(), &original) == 0 && stat(target.c_str(), &copy) == 0 &&
      !newer(original.st_mtim, copy.st_mtim)) {
    return;
  }
  replace_file(target, read_regular_file(source));
}

// The level file and the textures it names (plain file names, looked up beside the level) into
// the player's level folder. A texture named with a folder is left to the game to open as named.
void prepare_level(const fs::path& level, const fs::path& folder) {
  const level_record stored = [&] {
    try {
      return read_stored_level(level.string());
    } catch (const fatal_error& fault) {
      if (fault.message.rfind(level.string() + ":", 0) == 0) throw;
      error(level.string() + ": " + fault.message);
    }
  }();
  make_folder(folder);
  update_copy(level, folder);
  std::vector<std::string> done;
  for (const box_record& record : stored.records) {
    if (!record.textured()) continue;
    const std::string name = record.texture_name();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
      continue;
    }
    if (std::find(done.begin(), done.end(), name) != done.end()) continue;
    done.push_back(name);
    const fs::path texture = level.parent_path() / name;
    std::error_code failure;
    if (!fs::exists(texture, failure)) {
      if (fs::exists(folder / name, failure)) continue;
      error(level.string() + ": its texture " + name + " is missing (looked for " +
            texture.string() + ")");
    }
    update_copy(texture, folder);
  }
}

}  // namespace

int play(const play_options& args) {
  const std::string name = args.name.empty() ? login_name() : args.name;
  const fs::path game = own_folder() / "veltrask3d";
  fs::path folder = player_folder();
  std::vector<std::string> argv = {game.string(), args.speed, name};
  if (!args.level.empty()) {
    const fs::path level = is_level_path(args.level)
                               ? fs::absolute(args.level)
                               : data_folder() / "levels" / (args.level + ".lvl");
    std::error_code failure;
    if (!is_level_path(args.level) && !fs::exists(level, failure)) {
      error("no shipped level is called '" + args.level + "' (see 'veltrask3d-level levels')");
    }
    folder /= "levels";
    prepare_level(level, folder);
    argv.push_back(level.filename().string());
  } else {
    make_folder(folder);
  }
  if (chdir(folder.c_str()) != 0) {
    error(folder.string() + ": cannot go there: " + std::strerror(errno));
  }
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  std::cout.flush();
  std::fflush(nullptr);
  execv(game.c_str(), pointers.data());
  error(game.string() + ": cannot start the game: " + std::strerror(errno));
}

namespace {

// --- the list of shipped levels ---------------------------------------------------------------

struct shipped_level {
  std::string name;
  std::string title;
};

// levels.tsv in the data folder: one shipped level a line, its name and title split by a tab.
std::vector<shipped_level> shipped_levels(const fs::path& data) {
  const std::string text = read_regular_file(data / "levels.tsv").bytes;
  std::vector<shipped_level> levels;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    levels.push_back(tab == std::string::npos
                         ? shipped_level{line, line}
                         : shipped_level{line.substr(0, tab), line.substr(tab + 1)});
  }
  return levels;
}

// The far end of a level's course, from the file's course box.
float course_length(const fs::path& level) {
  const std::string bytes = read_regular_file(level).bytes;
  const std::size_t at = level_signature_size + level_start_size + box_faces_size;
  if (bytes.size() < at + box_bounds_size) error(level.string() + ": too short for a level");
  box_body course{};
  decode_bounds(course, reinterpret_cast<const unsigned char*>(bytes.data()) + at);
  return course.max_z;
}

// Whether `check` finds a winning flight at `speed`. The check keeps no state between calls, so
// the levels are checked one after another in this process. A level the check cannot read counts
// as not won, as does one whose search cannot get the memory it needs.
bool winnable(const fs::path& level, float speed) {
  try {
    const check_report report =
        check_level(read_stored_level(level.string()), {speed, level.parent_path().string()});
    return std::any_of(report.notes.begin(), report.notes.end(), [](const std::string& note) {
      return note.rfind("a winning flight", 0) == 0 ||
             note.find("may win only by grazing") != std::string::npos;
    });
  } catch (const fatal_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The player's best score in a table, if the player is in it.
std::optional<float> best_score(const fs::path& table, const std::string& player) {
  std::error_code failure;
  if (!fs::exists(table, failure)) return std::nullopt;
  const std::string bytes = read_regular_file(table).bytes;
  const highscore_table entries =
      parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::optional<float> best;
  for (const highscore_entry& entry : entries) {
    const std::string name(entry.name.data(), strnlen(entry.name.data(), entry.name.size()));
    if (name == player && (!best || entry.score > *best)) best = entry.score;
  }
  return best;
}

std::string number(float value) {
  std::ostringstream text;
  text << std::setprecision(7) << value;
  return text.str();
}

}  // namespace

int list_levels(const std::string& name) {
  const fs::path data = data_folder();
  const fs::path tables = player_folder() / "levels";
  const std::string player =
      (name.empty() ? login_name() : name).substr(0, highscore_name_size - 1);
  std::cout << std::left << std::setw(10) << "LEVEL" << std::setw(16) << "TITLE" << std::setw(8)
            << "LENGTH" << std::setw(16) << "WON AT SPEED"
            << "BEST OF " << player << "\n";
  for (const shipped_level& shipped : shipped_levels(data)) {
    const fs::path level = data / "levels" / (shipped.name + ".lvl");
    std::string speeds;
    for (const int speed : listed_speeds) {
      if (winnable(level, static_cast<float>(speed))) {
        if (!speeds.empty()) speeds += ' ';
        speeds += std::to_string(speed);
      }
    }
    std::string best = "-";
    try {
      if (const std::optional<float> score = best_score(tables / (shipped.name + ".hgh"), player)) {
        best = number(*score);
      }
    } catch (const fatal_error&) {
      best = "unreadable";  // the game ends on such a table; the list goes on
    }
    std::cout << std::setw(10) << shipped.name << std::setw(16) << shipped.title << std::setw(8)
              << number(course_length(level)) << std::setw(16) << (speeds.empty() ? "none" : speeds)
              << best << "\n";
  }
  return 0;
}

}  // namespace veltrask::tool
