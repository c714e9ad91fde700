#include "play/level_play.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "check/level_check.h"
#include "common/install_paths.h"
#include "common/level_names.h"
#include "common/number_text.h"
#include "core/error.h"
#include "format/file_io.h"
#include "format/level_format.h"
#include "format/table_format.h"
#include "play/game_log.h"
#include "play/game_outcome.h"
#include "play/logged_game.h"
#include "play/player_folders.h"
#include "source/level_file.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// The speeds `levels` examines, and the one whose safest flight gives the level's difficulty.
constexpr std::array<int, 5> listed_speeds = {1, 2, 3, 4, 5};
constexpr int difficulty_speed = 2;

// --- copies into the player's folder --------------------------------------------------------

// A source file, open and checked, and the part of it that is copied.
struct source_file {
  std::string bytes;
  struct stat status {};
};

// Reads a regular file: a level whole within the game's limit, a texture only as far as the game
// reads it. Never waits on a FIFO.
source_file read_source(const fs::path& path, std::size_t limit, bool whole) {
  source_file source;
  const unique_fd in = open_regular_file(path.string());
  if (!in || fstat(in.get(), &source.status) != 0) {
    error(path.string() + ": cannot open: " + system_reason(errno));
  }
  std::optional<std::string> bytes = read_open_file(in.get(), limit, whole);
  if (!bytes) {
    error(path.string() +
          (errno == EFBIG ? ": too large" : ": cannot read: " + system_reason(errno)));
  }
  source.bytes = std::move(*bytes);
  return source;
}

// A file the game reads, with its own limit: the level whole, a texture's first 196,608 bytes.
struct copied_kind {
  std::size_t limit;
  bool whole;
};
constexpr copied_kind level_copy{level_file_limit, true};
constexpr copied_kind texture_copy{level_texture_bytes, false};

// The most `play` copies for one level: its textures together, and everything with the level file.
// Each copy is counted at its full size (a texture at most at the part the game reads) before
// anything is written, so that a small download naming a great many textures is refused whole.
constexpr std::uintmax_t texture_copy_bound = std::uintmax_t{64} << 20;
constexpr std::uintmax_t level_copy_bound = std::uintmax_t{1} << 30;
constexpr const char* copy_bound_text = "64 MiB of textures and 1 GiB in all";

// Puts `source` into `folder` under its own name unless the copy there is as new as it. A copy the
// player changed since stays until the source changes again. Tables are never written. The copy
// is written whole or not at all, with the source's time (which is how a later, newer install is
// recognised) and the source's permission bits at most.
// `budget` is what is left of the bytes one level may copy; the copy's bytes are taken from it.
void update_copy(const fs::path& source, const fs::path& folder, const copied_kind& kind,
                 std::uintmax_t& budget) {
  const fs::path target = folder / source.filename();
  std::error_code failure;
  if (fs::equivalent(source, target, failure)) return;
  struct stat copy {};
  struct stat original {};
  if (stat(source.c_str(), &original) == 0 && stat(target.c_str(), &copy) == 0 &&
      !earlier(copy.st_mtim, original.st_mtim)) {
    return;
  }
  const source_file contents = read_source(source, kind.limit, kind.whole);
  if (contents.bytes.size() > budget) {
    error(source.string() + ": not copied: it grew past the " + copy_bound_text +
          " one level may copy");
  }
  budget -= contents.bytes.size();
  std::string real;
  bool through_link = false;
  std::string why;
  if (!follow_links(target.string(), real, through_link, why)) {
    error(target.string() + ": not replaced: " + why);
  }
  remove_stale_temp_files(folder_of(real), process_start_time());
  replace_policy policy;
  policy.what = keep::source_time;
  policy.mode = contents.status.st_mode & 0666;
  policy.time = contents.status.st_mtim;
  if (const replace_failure fault = replace_whole(real, contents.bytes, policy)) {
    error(real + ": cannot write: " + system_reason(fault.error_number));
  }
}

// Tables are never written by play: a file named like one is not copied.
void refuse_table_name(const fs::path& source, const fs::path& folder) {
  const fs::path target = folder / source.filename();
  if (target.extension() == ".hgh") {
    error(source.string() + ": a copy would replace the ten-best table " + target.string());
  }
}

// Whether the level's texture `name` may be copied: a regular file in the level's folder, or a
// link that stays inside that folder. A link leading elsewhere (to the player's keys, say) or
// anything but a regular file is refused.
void check_texture(const fs::path& level, const fs::path& texture, const std::string& name) {
  struct stat info {};
  if (lstat(texture.c_str(), &info) != 0) return;  // missing: told by the caller
  if (S_ISLNK(info.st_mode)) {
    std::error_code failure;
    const fs::path inside = fs::weakly_canonical(level.parent_path(), failure);
    const fs::path end = fs::weakly_canonical(texture, failure);
    const fs::path relative = end.lexically_relative(inside);
    if (failure || relative.empty() || *relative.begin() == "..") {
      error(level.string() + ": its texture " + name +
            " is a link leading outside the level's folder; not copied");
    }
    if (stat(texture.c_str(), &info) != 0) return;
  }
  if (!S_ISREG(info.st_mode)) {
    error(level.string() + ": its texture " + name + " is not a regular file; not copied");
  }
}

// Whether a texture's name is a plain file name, which keeps its copy in the level's folder.
bool plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The size a file's copy may have: its own, a texture's at most what the game reads of it.
std::uintmax_t copy_size(const fs::path& source, const copied_kind& kind) {
  struct stat info {};
  if (stat(source.c_str(), &info) != 0) {
    error(source.string() + ": cannot open: " + system_reason(errno));
  }
  const auto size = static_cast<std::uintmax_t>(info.st_size);
  return kind.whole ? size : std::min<std::uintmax_t>(size, kind.limit);
}

// The level file and the textures it names (plain file names, looked up beside the level) into
// the player's level folder. A texture named with a folder, "." or ".." would be read, and a copy
// of it written, outside the level's folder: such a level is refused.
void prepare_level(const fs::path& level, const fs::path& folder) {
  const level_record stored = [&] {
    try {
      return read_level(level.string());
    } catch (const fatal_error& fault) {
      if (fault.message.rfind(level.string() + ":", 0) == 0) throw;
      error(level.string() + ": " + fault.message);
    }
  }();
  std::vector<fs::path> textures;
  for (const std::string& name : texture_names(stored)) {
    if (!plain_file_name(name)) {
      error(level.string() + ": its texture '" + name +
            "' is not a plain file name in the level's folder; the level is not copied");
    }
    const fs::path texture = level.parent_path() / name;
    check_texture(level, texture, name);
    struct stat info {};
    if (lstat(texture.c_str(), &info) != 0) {
      std::error_code failure;
      if (fs::exists(folder / name, failure)) continue;
      error(level.string() + ": its texture " + name + " is missing (looked for " +
            texture.string() + ")");
    }
    textures.push_back(texture);
  }
  // Everything is checked before a folder is made or a file copied.
  for (const fs::path& source : textures) refuse_table_name(source, folder);
  refuse_table_name(level, folder);
  std::uintmax_t texture_bytes = 0;
  for (const fs::path& texture : textures) texture_bytes += copy_size(texture, texture_copy);
  const std::uintmax_t level_bytes = copy_size(level, level_copy);
  if (texture_bytes > texture_copy_bound || level_bytes > level_copy_bound - texture_bytes) {
    error(level.string() + ": not copied: it and its " + std::to_string(textures.size()) +
          " textures come to more than the " + copy_bound_text + " play copies for one level");
  }
  std::uintmax_t budget = level_copy_bound;
  make_player_folder(folder);
  update_copy(level, folder, level_copy, budget);
  for (const fs::path& texture : textures) update_copy(texture, folder, texture_copy, budget);
}

// The name of a downloaded level's folder in other/: the level's stem made safe as a folder name,
// then a hash of the level's folder and content, so that two levels of one name (two packs' own
// level1.lvl) never share a copy or a ten-best table.
std::string downloaded_folder_name(const fs::path& level) {
  std::string stem = level.filename().stem().string();
  if (stem.empty() || stem == "." || stem == ".." || stem.find('/') != std::string::npos) {
    stem = "level";
  }
  stem.resize(std::min<std::size_t>(stem.size(), 200));  // room for the hash in a 255-byte name
  std::error_code failure;
  fs::path place = fs::weakly_canonical(level.parent_path(), failure);
  if (failure) place = level.parent_path();
  // FNV-1a, 64 bits, over the folder's path, a zero byte, then the level file.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char byte : bytes) {
      hash ^= static_cast<unsigned char>(byte);
      hash *= 0x100000001b3ULL;
    }
  };
  mix(place.string());
  mix(std::string_view("\0", 1));
  mix(read_source(level, level_copy_bound, true).bytes);
  std::ostringstream name;
  name << stem << '-' << std::hex << std::setw(16) << std::setfill('0') << hash;
  return name.str();
}

// Whether `level` is one of the install's own levels.
bool is_shipped(const fs::path& level) {
  std::error_code failure;
  return fs::equivalent(level.parent_path(), data_folder() / "levels", failure);
}

// Runs the game with its trace lines in a log in the player's state folder and its events in a
// file, then tells in one line how it went, from the events. The game's exit status is returned
// as the tool's (128 and the signal when a signal ended it).
int play_logged(const std::vector<std::string>& argv, const std::string& level_name) {
  game_log log;
  open_game_log(log, std::time(nullptr));
  const unique_fd events = open_event_file();
  const game_exit ended = run_logged_game(argv, log.file.fd(), events.get());
  const game_outcome outcome = read_game_events(events.get());
  // A log that cannot be kept (a full disk) is told of; how the game went is told all the same.
  std::string path = "not kept";
  try {
    path = keep_game_log(log);
  } catch (const fatal_error& fault) {
    std::cerr << "veltrask3d-level: " << fault.message << "\n";
  }
  std::cout << game_summary(level_name, outcome, ended, path) << "\n";
  return ended.signal != 0 ? 128 + ended.signal : ended.status;
}

}  // namespace

int play(const play_options& args) {
  const std::string name = args.name.empty() ? login_name() : args.name;
  const fs::path game = own_folder() / "veltrask3d";
  fs::path folder = player_folder();
  std::vector<std::string> argv = {game.string(), args.speed, name};
  std::string level_name = "the tunnel";
  if (!args.level.empty()) {
    const fs::path level = fs::absolute(level_file(args.level));
    // A level from elsewhere gets a folder of its own, named after its place and content, so
    // that neither it nor its textures ever replace the copies of the shipped levels or of
    // another level of the same name.
    folder /= "levels";
    if (!is_shipped(level)) folder = folder / "other" / downloaded_folder_name(level);
    prepare_level(level, folder);
    argv.push_back(level.filename().string());
    level_name = level.stem().string();
  } else {
    make_player_folder(folder);
  }
  if (chdir(folder.c_str()) != 0) {
    error(folder.string() + ": cannot go there: " + system_reason(errno));
  }
  if (!args.trace) return play_logged(argv, level_name);
  // With the trace lines, the game takes this process's place, as it prints them to the terminal.
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  std::cout.flush();
  std::fflush(nullptr);
  execv(game.c_str(), pointers.data());
  error(game.string() + ": cannot start the game: " + system_reason(errno));
}

namespace {

// --- the list of shipped levels ---------------------------------------------------------------

struct shipped_level {
  std::string name;
  std::string title;
};

// levels.tsv in the data folder: one shipped level a line, its name and title split by a tab.
std::vector<shipped_level> shipped_levels(const fs::path& data) {
  const std::string text = read_source(data / "levels.tsv", level_file_limit, true).bytes;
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

// The far end of a level's course, from the file's course box: only the head of the file is
// read, through the game's parser.
float course_length(const fs::path& level) {
  const std::string bytes = read_source(level, level_file_limit, true).bytes;
  const std::size_t head = level_signature_size + level_start_size + box_body_size;
  const level_record parsed = parse_level(std::string_view(bytes).substr(0, head));
  if (!parsed.course_complete) error(level.string() + ": too short for a level");
  return parsed.course.max_z;
}

// What `check` says of a level at `speed`. The check keeps no state between calls, so the levels
// are checked one after another in this process. A level the check cannot read, or whose search
// cannot get the memory it needs, gets no result: it counts as not won.
std::optional<check_result> checked(const fs::path& level, float speed) {
  try {
    // Only the speed the list measures forgiveness at needs it; the others ask whether it is won.
    return check_level(read_level(level.string()),
                       {speed, level.parent_path().string(), speed == difficulty_speed});
  } catch (const fatal_error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The player's best score in a table, if the player is in it.
std::optional<float> best_score(const fs::path& table, const std::string& player) {
  std::error_code failure;
  if (!fs::exists(table, failure)) return std::nullopt;
  const std::string bytes = read_source(table, highscore_file_size, false).bytes;
  const highscore_table entries =
      parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  std::optional<float> best;
  for (const highscore_entry& entry : entries) {
    const std::string name(entry.name.data(), strnlen(entry.name.data(), entry.name.size()));
    if (name == player && (!best || entry.score > *best)) best = entry.score;
  }
  return best;
}

}  // namespace

// A level's forgiveness at speed 2 in a column: the share of wins with 25 ms slips, and the
// slack every press and release has ("91% 25ms").
std::string forgiveness_cell(const forgiveness& forgiving) {
  if (forgiving.samples == 0) return "-";
  return number(std::round(forgiving.win_share * 100)) + "% " +
         std::to_string(forgiving.slack * 25) + "ms";
}

int list_levels(const std::string& name) {
  const fs::path data = data_folder();
  const fs::path tables = player_folder() / "levels";
  const std::string player =
      (name.empty() ? login_name() : name).substr(0, highscore_name_size - 1);
  std::cout << std::left << std::setw(10) << "LEVEL" << std::setw(16) << "TITLE" << std::setw(8)
            << "LENGTH" << std::setw(16) << "WON AT SPEED" << std::setw(12) << "FORGIVING"
            << "BEST OF " << player << "\n";
  for (const shipped_level& shipped : shipped_levels(data)) {
    const fs::path level = data / "levels" / (shipped.name + ".lvl");
    std::string speeds;
    std::string hardness = "-";
    for (const int speed : listed_speeds) {
      const std::optional<check_result> result = checked(level, static_cast<float>(speed));
      if (!result || !won(*result)) continue;
      if (!speeds.empty()) speeds += ' ';
      speeds += std::to_string(speed);
      if (speed == difficulty_speed) hardness = forgiveness_cell(result->plan->forgiving);
    }
    std::string best = "-";
    try {
      if (const std::optional<float> score = best_score(tables / (shipped.name + ".hgh"), player)) {
        best = number(*score, 7);
      }
    } catch (const fatal_error&) {
      best = "unreadable";  // the game ends on such a table; the list goes on
    }
    std::cout << std::setw(10) << shipped.name << std::setw(16) << shipped.title << std::setw(8)
              << number(course_length(level), 7) << std::setw(16)
              << (speeds.empty() ? "none" : speeds) << std::setw(12) << hardness << best << "\n";
  }
  return 0;
}

}  // namespace veltrask::tool
