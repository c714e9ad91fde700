/*
 * Lists the kept flights, flies one again in the game, and shows a winning flight planned by the
 * level check. fly_replay reads a record and finds its level by name and bytes, while watch_level
 * builds a record from a plan; both pass it to run_replay, which starts the game in the level's
 * folder and gathers its events into an outcome. With verify that outcome decides the exit status,
 * otherwise the game's own status is passed on. With trace the game replaces this process, so
 * nothing after its start runs.
 */
#include "play/level_replay.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <optional>
#include <vector>

#include "check/level_check.h"
#include "common/install_paths.h"
#include "common/level_names.h"
#include "common/number_text.h"
#include "common/printable_text.h"
#include "core/error.h"
#include "format/bytes_hash.h"
#include "format/event_format.h"
#include "format/file_io.h"
#include "format/numeric.h"
#include "format/replay_format.h"
#include "play/game_outcome.h"
#include "play/level_play.h"
#include "play/logged_game.h"
#include "play/practice_copy.h"
#include "play/replay_files.h"
#include "source/level_file.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

std::optional<std::uint64_t> hash_of_file(const fs::path& path) {
  return file_bytes_hash(path.string());
}

// The level the replay was flown on: a shipped level, the player's copy of one, or a level `play`
// copied from elsewhere, of the file name the replay gives and the bytes its hash tells.
level_place level_of(const replay_record& replay, const std::string& file) {
  if (replay.level.empty()) return place_level("");
  // Only the last part of the recorded path is used, so a replay cannot lead the search out of the
  // level folders; the names refused below would stand for a folder.
  const fs::path name = fs::path(replay.level).filename();
  if (name.empty() || name == "." || name == "..") {
    error(file + ": the level it was flown on, " + printable("'" + replay.level + "'") +
          ", names no level file");
  }
  const fs::path levels = player_folder() / "levels";
  const fs::path shipped = data_folder() / "levels" / name;
  // The name alone is not enough, since a level edited after the flight would play differently. An
  // empty hash equals no number, so it counts as no match.
  if (hash_of_file(shipped) == replay.level_hash) return place_level(shipped.string());
  std::vector<fs::path> copies = {levels / name};
  std::error_code failure;
  // With the error code given, a folder that cannot be opened yields no entries instead of
  // throwing, and the search goes on with the one copy already listed.
  for (const fs::directory_entry& entry : fs::directory_iterator(levels / "other", failure)) {
    copies.push_back(entry.path() / name);
  }
  for (const fs::path& copy : copies) {
    if (hash_of_file(copy) != replay.level_hash) continue;
    level_place place;
    place.folder = copy.parent_path();
    place.file = name.string();
    place.name = name.stem().string();
    // A copy directly in the levels folder is keyed by its stem, one under "other" by the name of
    // its subfolder, which tells apart levels that share a file name.
    place.key = copy.parent_path() == levels ? place.name : copy.parent_path().filename().string();
    return place;
  }
  error(file + ": no level " + printable(name.string()) +
        " with the bytes this replay was flown on, among the shipped levels and the player's "
        "copies in " +
        levels.string());
}

// The one line `play` prints, for the flight the game flew again. The table's place is the
// recorded one: a replay enters nothing.
struct replay_run {
  // Distances here are counted in the file flown, so for a practice copy they start at the cut, as
  // in the record.
  game_outcome outcome;
  game_exit exit;
};

// Runs the game (or, for `verify`, the game without a window) on `replay` in `place`, and tells
// how the flight went in play's line. With `trace` the game takes this process's place.
replay_run run_replay(const level_place& place, const replay_record& replay,
                      const replay_options& options) {
  const fs::path program =
      options.verify ? helper_folder() / "veltrask3d-replay" : own_folder() / "veltrask3d";
  std::vector<std::string> argv = {program.string(), replay.speed, replay.name};
  if (!place.file.empty()) argv.push_back(place.file);
  enter_folder(place.folder);
  ask_for_sound_note();
  const unique_fd input = replay_file_for_game(encode_replay(replay));
  if (options.trace) {
    // Clears close-on-exec, without which the descriptor would be closed when the game takes over
    // and the number passed in the environment would name nothing.
    if (fcntl(input.get(), F_SETFD, 0) != 0) {
      error("cannot hand the replay to the game: " + system_reason(errno));
    }
    setenv(replay_input_variable, std::to_string(input.get()).c_str(), 1);
    // No event file is opened on this path, so a value inherited from the environment must not
    // reach the game.
    unsetenv(event_channel_variable);
    run_in_place(program, argv);
  }
  // A flight seen again keeps no log: a nameless file, or for `--verify`, which reads only the
  // events, nowhere at all. The events grow with the ticks, which a replay bounds.
  unique_fd log =
      options.verify ? unique_fd(open("/dev/null", O_WRONLY | O_CLOEXEC)) : open_event_file();
  if (!log) error("cannot open /dev/null for the game's trace: " + system_reason(errno));
  const unique_fd events = open_event_file();
  replay_run run;
  run.exit = run_logged_game(argv, log.get(), events.get(), input.get());
  run.outcome = read_game_events(events.get());
  // Whatever place the events gave is dropped; the recorded one is shown only when it is above
  // zero.
  run.outcome.place = std::nullopt;
  if (replay.place > 0) run.outcome.place = replay.place;
  // A practice copy's distances are told from its level's start, as `play` tells them.
  game_outcome told = run.outcome;
  const std::optional<practice_copy_name> copy = practice_copy_of(place.name);
  std::error_code failure;
  // The shift is made only if the level named by the stem lies beside the copy. For a cut at 400,
  // a crash at 120 is told as 520, while run.outcome keeps 120 for the comparison in fly_replay.
  if (copy && told.ticks > 0 && fs::exists(place.folder / (copy->stem + ".lvl"), failure)) {
    told.distance += copy->from;
    told.end_distance += copy->from;
  }
  std::cout << game_summary(place.name, told, run.exit, "not kept") << "\n";
  return run;
}

int status_of(const game_exit& exit) {
  // Follows the shell's convention: a game ended by signal 11 gives 139.
  return exit.signal != 0 ? 128 + exit.signal : exit.status;
}

const char* outcome_word(replay_end end) {
  switch (end) {
    case replay_end::crash:
      return "crashed";
    case replay_end::win:
      return "won";
    case replay_end::none:
      break;
  }
  return "quit";
}

}  // namespace

int list_replays() {
  const std::vector<kept_replay> replays = kept_replays(state_folder().string());
  // std::left stays in force for the rows below, but a width lasts for one item only, so each
  // column sets its own again.
  std::cout << std::left << std::setw(16) << "LEVEL" << std::setw(9) << "OUTCOME" << std::setw(11)
            << "SCORE" << std::setw(21) << "WHEN"
            << "PATH\n";
  for (const kept_replay& kept : replays) {
    const replay_record& r = kept.replay;
    const std::string level =
        r.level.empty() ? "the tunnel" : fs::path(r.level).filename().stem().string();
    const auto when = static_cast<std::time_t>(r.when);
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::cout << std::setw(16) << printable(level) << std::setw(9) << outcome_word(r.end)
              << std::setw(11) << trunc_to_int(r.score) << std::setw(21) << stamp
              << printable(kept.path) << "\n";
  }
  return 0;
}

int fly_replay(const replay_options& options) {
  const replay_record replay = read_replay_file(options.file);
  const level_place place = level_of(replay, options.file);
  const replay_run run = run_replay(place, replay, options);
  if (!options.verify) return status_of(run.exit);
  const game_outcome& flown = run.outcome;
  const replay_end end = flown.crashed ? replay_end::crash
                         : flown.won   ? replay_end::win
                                       : replay_end::none;
  // A crash or win is measured where the flight ended, a quit flight by its last running values.
  const float distance = end == replay_end::none ? flown.distance : flown.end_distance;
  const float score = end == replay_end::none ? flown.score : flown.end_score;
  // Floats are compared exactly, with no tolerance: the same input must give the same flight, and
  // a difference of one tick or the smallest step in distance counts as a failure.
  if (!flown.error.empty() || end != replay.end || distance != replay.distance ||
      score != replay.score || flown.ticks != static_cast<long>(replay.ticks)) {
    std::cerr << "veltrask3d-level: " << options.file
              << ": flown again, the flight did not end as recorded (" << outcome_word(replay.end)
              << " at distance " << number(replay.distance, 7) << ", score "
              << trunc_to_int(replay.score) << ", after " << replay.ticks << " ticks)\n";
    return 1;
  }
  return 0;
}

int watch_level(const replay_options& options) {
  const std::string path = level_file(options.file);
  const std::optional<std::string> bytes = read_regular_file(path, level_file_limit, true);
  if (!bytes) error(path + ": cannot read: " + system_reason(errno));
  // The check works with the parsed number, while the game is given the speed as it was typed.
  const float speed = std::strtof(options.speed.c_str(), nullptr);
  const check_result checked =
      check_level(parse_level_bytes(*bytes), {speed, fs::path(path).parent_path().string()});
  if (!checked.plan) {
    error(path + ": no flight wins at speed " + options.speed + ": there is no plan to watch");
  }
  const winning_plan& plan = *checked.plan;
  replay_record replay;
  replay.level = fs::path(path).filename().string();
  replay.level_hash = bytes_hash(*bytes);
  replay.speed = options.speed;
  replay.name = login_name();
  replay.when = std::time(nullptr);
  replay.end = replay_end::win;
  // Space up, then held, for each span; the win comes in the plan's last tick.
  std::size_t tick = 0;
  // Runs alternate between up and held, starting with up, and ticks count from 1. Spans 5 to 9 and
  // 15 to 16 with a win at 20 give 4, 5, 5, 2, 4, which add up to the 20 ticks. The spans must be
  // in order and apart, or the subtraction would fall below zero. A span starting at tick 1 gives
  // a first run of 0, which keeps the alternation.
  for (const held_span& span : plan.held) {
    replay.runs.push_back(static_cast<std::uint32_t>(span.first - 1 - tick));
    replay.runs.push_back(static_cast<std::uint32_t>(span.last - span.first + 1));
    tick = span.last;
  }
  // The ticks after the last hold; when the win comes while space is still held, there are none.
  if (plan.win_tick > tick) replay.runs.push_back(static_cast<std::uint32_t>(plan.win_tick - tick));
  replay.ticks = static_cast<std::uint32_t>(plan.win_tick);
  const level_place place = place_level(path);
  const replay_run run = run_replay(place, replay, options);
  if (!options.verify) return status_of(run.exit);
  // The built record is given no distance or score to compare with, so winning without an error in
  // the events is the whole test.
  return run.outcome.won && run.outcome.error.empty() ? 0 : 1;
}

}  // namespace veltrask::tool
