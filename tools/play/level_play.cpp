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
#include <utility>
#include <vector>

#include "check/level_check.h"
#include "common/content_hash.h"
#include "common/install_paths.h"
#include "common/level_names.h"
#include "common/number_text.h"
#include "common/printable_text.h"
#include "core/error.h"
#include "format/event_format.h"
#include "format/file_io.h"
#include "format/flight.h"
#include "format/level_format.h"
#include "format/replay_format.h"
#include "format/table_format.h"
#include "play/findings_cache.h"
#include "play/game_log.h"
#include "play/game_outcome.h"
#include "play/level_maker.h"
#include "play/level_progress.h"
#include "play/logged_game.h"
#include "play/player_folders.h"
#include "play/practice_copy.h"
#include "play/replay_files.h"
#include "play/retry_menu.h"
#include "source/level_file.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// The line `play` prints before the window opens.
constexpr const char* flying_hint =
    "Hold space to climb. U starts, P pauses, Q quits. Hold space while pressing U to start "
    "with a climb.";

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

// Writes `bytes` whole in place of `target`: the name is replaced, a link there with it, never
// written through.
void write_copy(const fs::path& target, const std::string& bytes, const replace_policy& policy) {
  const replace_failure fault = replace_name(target.string(), bytes, policy);
  if (fault.what_there != nullptr) {
    error(target.string() + ": not replaced: it is " + fault.what_there);
  }
  if (fault) error(target.string() + ": cannot write: " + system_reason(fault.error_number));
}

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
  replace_policy policy;
  policy.what = keep::source_time;
  policy.mode = contents.status.st_mode & 0666;
  policy.time = contents.status.st_mtim;
  write_copy(target, contents.bytes, policy);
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
  // Only the texture names are kept of the records, as they are read: a level of a million
  // one-byte records costs no more than a piece of its file.
  const std::vector<std::string> names = [&] {
    try {
      return level_texture_names(level.string());
    } catch (const fatal_error& fault) {
      if (fault.message.rfind(level.string() + ":", 0) == 0) throw;
      error(level.string() + ": " + fault.message);
    }
  }();
  std::vector<fs::path> textures;
  for (const std::string& name : names) {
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

// A practice copy of `level` from distance `from` beside the level's copy in `folder`, written
// only when it differs from the one there; its name (without .lvl) and its start are returned.
std::pair<std::string, practice_start> prepare_practice(const fs::path& level,
                                                        const fs::path& folder, float from,
                                                        const std::string& speed) {
  const level_record stored = read_level(level.string());
  const float starting_speed = std::strtof(speed.c_str(), nullptr);
  const practice_start start =
      practice_start_at(stored, from, starting_speed, level.parent_path().string());
  const std::string name = practice_name(level.stem().string(), start.from);
  const std::string bytes = level_bytes(practice_level(stored, start));
  const fs::path target = folder / (name + ".lvl");
  const std::optional<std::string> there = read_regular_file(target.string(), bytes.size(), true);
  if (!there || *there != bytes) write_copy(target, bytes, replace_policy{});
  return {name, start};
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
  // Over the folder's path, a zero byte, then the level file.
  content_hash hash;
  hash.add(place.string());
  hash.add(std::string_view("\0", 1));
  hash.add(read_source(level, level_copy_bound, true).bytes);
  return stem + '-' + hash.text();
}

// Whether `level` is one of the install's own levels.
bool is_shipped(const fs::path& level) {
  std::error_code failure;
  return fs::equivalent(level.parent_path(), data_folder() / "levels", failure);
}

// Runs the game with its trace lines in a log in the player's state folder and its events in a
// file, then tells in one line how it went, from the events. Its replay is kept beside the log,
// and as the level's best while its entry stands in `table`. The game's exit status is returned
// as the tool's (128 and the signal when a signal ended it). `from`: where a practice copy starts
// in its level, which the distances told are counted from.
// Whether the entry at `place` of `table` is `player`'s first score there (see first_score_in);
// a table that cannot be read now says nothing.
bool first_score_of(const fs::path& table, int place, const std::string& player) {
  const std::optional<std::string> bytes =
      read_regular_file(table.string(), highscore_file_size, false);
  if (!bytes || bytes->size() < highscore_file_size) return false;
  const highscore_table entries =
      parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
  return first_score_in(entries, place, player.substr(0, highscore_name_size - 1));
}

// --- progress ---------------------------------------------------------------------------------

// The progress file of the level `stem` whose copy is in `folder`.
fs::path progress_file(const fs::path& folder, const std::string& stem) {
  return folder / (stem + ".progress");
}

// A level's progress; none yet (or a file past any sensible size) is no progress.
level_progress read_level_progress(const fs::path& file) {
  constexpr std::size_t progress_limit = 4096;
  const std::optional<std::string> text = read_regular_file(file.string(), progress_limit, true);
  return text ? parse_progress(*text) : level_progress{};
}

// How one game went: the tool's exit status for it, and what its events told.
struct played_game {
  int status = 0;
  bool ended_normally = false;  // quit by the player or the window: no error, no signal
  game_outcome outcome;
};

played_game play_logged(const std::vector<std::string>& argv, const std::string& level_name,
                        const std::string& key, const fs::path& table, float from) {
  game_log log;
  const std::time_t started = std::time(nullptr);
  open_game_log(log, started);
  const unique_fd events = open_event_file();
  const game_exit ended = run_logged_game(argv, log.file.fd(), events.get());
  game_outcome outcome = read_game_events(events.get());
  if (outcome.place) outcome.first_score = first_score_of(table, *outcome.place, argv[2]);
  if (outcome.ticks > 0) {
    outcome.distance += from;
    outcome.end_distance += from;
  }
  replay_record replay;
  const bool recorded = read_game_replay(events.get(), replay);
  replay.when = started;
  // A log or replay that cannot be kept (a full disk) is told of; how the game went is told all
  // the same.
  std::string path = "not kept";
  try {
    path = keep_game_log(log);
    if (recorded) {
      keep_game_replay(log.folder, log.name, replay);
      keep_best_replay(log.folder, key, table, replay);
    }
  } catch (const fatal_error& fault) {
    std::cerr << "veltrask3d-level: " << fault.message << "\n";
  }
  std::cout << game_summary(level_name, outcome, ended, path) << "\n";
  played_game game;
  game.status = ended.signal != 0 ? 128 + ended.signal : ended.status;
  game.ended_normally = ended.signal == 0 && outcome.error.empty() &&
                        (ended.status == quit_status || ended.status == 0);
  game.outcome = outcome;
  return game;
}

}  // namespace

void ask_for_sound_note() {
  if (setenv(sound_note_variable, "1", 1) != 0) {
    error(std::string("cannot ask the game for its sound note: ") + system_reason(errno));
  }
}

level_place place_level(const std::string& level_argument) {
  level_place place;
  fs::path folder = player_folder();
  if (level_argument.empty()) {
    make_player_folder(folder);
    place.folder = folder;
    place.name = "the tunnel";
    place.key = "tunnel";
    return place;
  }
  const fs::path level = fs::absolute(level_file(level_argument));
  // A level from elsewhere gets a folder of its own, named after its place and content, so
  // that neither it nor its textures ever replace the copies of the shipped levels or of
  // another level of the same name.
  folder /= "levels";
  place.key = level.stem().string();
  if (!is_shipped(level)) {
    place.key = downloaded_folder_name(level);
    folder = folder / "other" / place.key;
  }
  prepare_level(level, folder);
  place.folder = folder;
  place.source = level;
  place.file = level.filename().string();
  place.name = level.stem().string();
  return place;
}

fs::path table_of(const level_place& place) {
  return place.folder / highscore_file_name(place.file.empty() ? "random generated" : place.file);
}

void enter_folder(const fs::path& folder) {
  if (chdir(folder.c_str()) != 0) {
    error(folder.string() + ": cannot go there: " + system_reason(errno));
  }
}

[[noreturn]] void run_in_place(const fs::path& program, std::vector<std::string> argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (std::string& word : argv) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  std::cout.flush();
  std::fflush(nullptr);
  execv(program.c_str(), pointers.data());
  error(program.string() + ": cannot start the game: " + system_reason(errno));
}

namespace {

float course_length(const fs::path& level, std::string_view bytes);
std::string next_level_after(const std::string& level);
std::string won_count_text();

// One game of `play`, and what the menu after it may offer.
struct flown_game {
  played_game game;
  std::string level;    // the shipped level flown (a practice's level), or empty
  bool tunnel = false;  // the tunnel was flown
  float length = 0;     // the level's course length, 0 for the tunnel
};

// The level flown in `place` with `flown`'s game taken in, kept and told in one line: how far
// the player is on it, and for a shipped level how many of the shipped levels are won.
void keep_progress(const level_place& place, const flown_game& flown) {
  if (flown.game.outcome.ticks == 0) return;
  const fs::path file = progress_file(place.folder, place.name);
  level_progress progress = read_level_progress(file);
  add_game(progress, flown.game.outcome);
  try {
    write_copy(file, progress_text(progress), replace_policy{});
  } catch (const fatal_error& fault) {
    std::cerr << "veltrask3d-level: " << fault.message << "\n";
  }
  std::cout << place.name << ": " << progress_words(progress, flown.length);
  if (!flown.level.empty()) std::cout << "; " << won_count_text();
  std::cout << std::endl;
}

flown_game play_once(const play_options& args) {
  if (!args.level.empty()) make_missing_level(args.level);
  const std::string name = args.name.empty() ? login_name() : args.name;
  const fs::path game = own_folder() / "veltrask3d";
  if (args.from && args.level.empty()) {
    error("--from needs a level: the tunnel has no distances to start from");
  }
  level_place place = place_level(args.level);
  std::vector<std::string> argv = {game.string(), args.speed, name};
  if (!place.file.empty()) argv.push_back(place.file);
  std::optional<practice_start> practice;
  std::string practised;  // the level a practice copy is cut from
  if (args.from) {
    auto [copy_name, start] = prepare_practice(place.source, place.folder, *args.from, args.speed);
    argv[1] = number(start.speed, 9);
    argv.back() = copy_name + ".lvl";
    practised = place.name;
    place.key += copy_name.substr(std::min(place.name.size(), copy_name.size()));
    place.file = copy_name + ".lvl";
    place.name = copy_name;
    practice = start;
  }
  enter_folder(place.folder);
  // A replay named by whoever started the tool is not this game's input.
  unsetenv(replay_input_variable);
  // The game hears it in the environment it inherits, logged or not.
  if (args.mute && setenv(mute_variable, "1", 1) != 0) {
    error(std::string("cannot ask the game for silence: ") + system_reason(errno));
  }
  // The game's window says nothing of the keys, and a first game starts falling at once.
  std::cout << flying_hint << std::endl;
  if (practice) {
    // Distances in the game and its table are the copy's; play's last line gives the level's.
    std::cout << place.name << ": " << practised << " from distance " << number(practice->from)
              << (practice->planned ? ", at the height of check's plan, "
                                    : ", in the middle of the widest gap there, ")
              << number(std::round(practice->height * 10) / 10) << ", at speed " << argv[1]
              << "; the speed rises every " << number(speed_mark_step) << " from here\n";
  }
  ask_for_sound_note();
  if (!args.trace) {
    flown_game flown;
    flown.tunnel = place.source.empty();
    if (!flown.tunnel) {
      if (is_shipped(place.source)) flown.level = place.source.stem().string();
      flown.length =
          course_length(place.source, read_source(place.source, level_file_limit, true).bytes);
    }
    flown.game =
        play_logged(argv, place.name, place.key, table_of(place), practice ? practice->from : 0.0F);
    // A practice is not a try of its level, nor is a game an error or a signal ended.
    if (!flown.tunnel && !practice && flown.game.ended_normally) keep_progress(place, flown);
    return flown;
  }
  // With the trace lines, the game takes this process's place, as it prints them to the terminal.
  run_in_place(game, argv);
}

// The keys the menu after `flown` offers.
retry_offer offer_after(const flown_game& flown) {
  retry_offer offer;
  const std::string next = next_level_after(flown.tunnel ? "" : flown.level);
  offer.next_level = (flown.tunnel || !flown.level.empty()) && !next.empty();
  const game_outcome& outcome = flown.game.outcome;
  offer.practice = !flown.tunnel && outcome.crashed && !outcome.won &&
                   practice_offered(outcome.end_distance, flown.length);
  return offer;
}

}  // namespace

int play(const play_options& args) {
  play_options current = args;
  while (true) {
    const flown_game flown = play_once(current);
    if (!flown.game.ended_normally || !input_is_terminal()) return flown.game.status;
    const retry_offer offer = offer_after(flown);
    switch (ask_retry(offer)) {
      case next_game::again:
        break;
      case next_game::next_level:
        current.level = next_level_after(flown.tunnel ? "" : flown.level);
        current.from.reset();
        break;
      case next_game::practice:
        // A practice copy is cut from the level itself, whichever copy was flown.
        current.from = practice_from_before(flown.game.outcome.end_distance);
        break;
      case next_game::done:
        return flown.game.status;
    }
  }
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

// The player's progress on the shipped level `name`.
level_progress shipped_progress(const std::string& name) {
  return read_level_progress(progress_file(player_folder() / "levels", name));
}

// The first shipped level the player has not won, in the list's order; empty when all are won.
std::string next_to_try(const std::vector<shipped_level>& levels) {
  for (const shipped_level& shipped : levels) {
    if (!shipped_progress(shipped.name).won) return shipped.name;
  }
  return "";
}

// "7 of 19 won": the shipped levels the player has won.
std::string won_count_text() {
  const std::vector<shipped_level> levels = shipped_levels(data_folder());
  const auto won = std::count_if(levels.begin(), levels.end(), [](const shipped_level& shipped) {
    return shipped_progress(shipped.name).won;
  });
  return std::to_string(won) + " of " + std::to_string(levels.size()) + " won";
}

// The shipped level after `level` in the list; after the tunnel (no level), the first one the
// player has not won. Empty when there is none, or it is not built and cannot be.
std::string next_level_after(const std::string& level) {
  const std::vector<shipped_level> levels = shipped_levels(data_folder());
  auto at = std::find_if(levels.begin(), levels.end(), [](const shipped_level& shipped) {
    return !shipped_progress(shipped.name).won;
  });
  if (at == levels.end()) at = levels.begin();
  if (!level.empty()) {
    at = std::find_if(levels.begin(), levels.end(),
                      [&](const shipped_level& shipped) { return shipped.name == level; });
    if (at != levels.end()) ++at;
  }
  if (at == levels.end() || !level_available(at->name)) return "";
  return at->name;
}

// The far end of a level's course, from the file's course box: only the head of the file is
// parsed, through the game's parser.
float course_length(const fs::path& level, std::string_view bytes) {
  const std::size_t head = level_signature_size + level_start_size + box_body_size;
  const level_record parsed = parse_level(bytes.substr(0, head));
  if (!parsed.course_complete) error(level.string() + ": too short for a level");
  return parsed.course.max_z;
}

// What `check` says of a level's bytes at `speed`. The check keeps no state between calls, so
// the levels are checked one after another in this process. A level the check cannot read, or
// whose search cannot get the memory it needs, gets no result: it counts as not won.
std::optional<check_result> checked(const fs::path& level, const std::string& bytes, float speed) {
  try {
    // Only the speed the list measures forgiveness at needs it; the others ask whether it is won.
    return check_level(parse_level_bytes(bytes),
                       {speed, level.parent_path().string(), speed == difficulty_speed});
  } catch (const fatal_error&) {
    return std::nullopt;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// A level's forgiveness at speed 2 in a column: the share of wins with 25 ms slips, and the
// slack every press and release has ("91% 25ms").
std::string forgiveness_cell(const forgiveness& forgiving) {
  if (forgiving.samples == 0) return "-";
  return number(std::round(forgiving.win_share * 100)) + "% " +
         std::to_string(forgiving.slack * 25) + "ms";
}

// What a player flying by sight wins at speed 2 reacting 150, 200 and 250 ms late ("98/90/61%").
std::string by_sight_cell(const std::vector<sight_share>& shares) {
  if (shares.empty()) return "-";
  std::string cell;
  for (const sight_share& share : shares) {
    cell += (cell.empty() ? "" : "/") + number(std::round(share.win_share() * 100));
  }
  return cell + "%";
}

// The cells of a level's row that come from checking it: the speeds won at, the forgiveness, the
// shares won by sight.
level_cells checked_cells(const fs::path& level, const std::string& bytes) {
  std::string speeds;
  std::string hardness = "-";
  std::string by_sight = "-";
  for (const int speed : listed_speeds) {
    const std::optional<check_result> result = checked(level, bytes, static_cast<float>(speed));
    if (result && speed == difficulty_speed) by_sight = by_sight_cell(result->by_sight);
    if (!result || !won(*result)) continue;
    if (!speeds.empty()) speeds += ' ';
    speeds += std::to_string(speed);
    if (speed == difficulty_speed) hardness = forgiveness_cell(result->plan->forgiving);
  }
  return {speeds.empty() ? "none" : speeds, hardness, by_sight};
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

int list_levels(const std::string& name) {
  const fs::path data = data_folder();
  const fs::path tables = player_folder() / "levels";
  const std::string player =
      (name.empty() ? login_name() : name).substr(0, highscore_name_size - 1);
  std::cout << std::left << std::setw(10) << "LEVEL" << std::setw(16) << "TITLE" << std::setw(8)
            << "LENGTH" << std::setw(16) << "WON AT SPEED" << std::setw(12) << "FORGIVING"
            << std::setw(13) << "BY SIGHT" << std::setw(12) << ("BEST OF " + player)
            << "PROGRESS\n";
  const std::string next = next_to_try(shipped_levels(data));
  // What check finds of a level is worked out again only when the level file changes.
  findings_cache cache(cache_folder() / "levels-findings", own_build_key(), 3);
  for (const shipped_level& shipped : shipped_levels(data)) {
    const fs::path level = data / "levels" / (shipped.name + ".lvl");
    const std::string bytes = read_source(level, level_file_limit, true).bytes;
    const level_cells cells =
        cache.cells_of(shipped.name, hash_text(bytes), [&] { return checked_cells(level, bytes); });
    std::string best = "-";
    try {
      if (const std::optional<float> score = best_score(tables / (shipped.name + ".hgh"), player)) {
        best = number(*score, 7);
      }
    } catch (const fatal_error&) {
      best = "unreadable";  // the game ends on such a table; the list goes on
    }
    const float length = course_length(level, bytes);
    std::cout << std::setw(10) << shipped.name << std::setw(16) << shipped.title << std::setw(8)
              << number(length, 7) << std::setw(16) << printable(cells[0]) << std::setw(12)
              << printable(cells[1]) << std::setw(13) << printable(cells[2]) << std::setw(12)
              << best << progress_words(shipped_progress(shipped.name), length)
              << (shipped.name == next ? "  <- next to try" : "") << "\n";
  }
  std::cout << won_count_text() << "\n";
  cache.keep(std::cerr);
  return 0;
}

}  // namespace veltrask::tool
