#include "shell/replay_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/highscore.h"
#include "core/main.h"
#include "core/random_seeds.h"
#include "format/file_io.h"
#include "shell/game.h"
#include "shell/launcher_descriptor.h"
#include "shell/shell.h"

namespace veltrask {

namespace {

std::optional<replay_record> flown;      // the replay, while the game flies one
std::optional<replay_cursor> next_tick;  // its next tick
std::size_t next_try = 0;                // its next table try
bool resumed_win = false;                // the last tick set a won game running again

// The table's answer to an end as the recorded game had it, the table left alone. An answer
// that came after a wait waits as the game did: through the end's tick, and on to the tick after
// which it came (`replay_step` and `replay_done` try again between ticks).
entry_result recorded_answer(table_entry& entry) {
  const std::uint32_t late =
      next_try < flown->answer_ticks.size() ? flown->answer_ticks[next_try] : 0;
  if (late != 0 && (!entry.started || next_tick->ticks_taken() < late)) {
    return replay_table_entry(entry, recorded_try::waiting, false);
  }
  table_try answer = table_try::not_entered;
  if (next_try < flown->tries.size()) answer = flown->tries[next_try++];
  switch (answer) {
    case table_try::made:
      return replay_table_entry(entry, recorded_try::made, true);
    case table_try::given_up:
      return replay_table_entry(entry, recorded_try::given_up, false);
    case table_try::entered:
      return replay_table_entry(entry, recorded_try::written, true);
    case table_try::not_entered:
      break;
  }
  return replay_table_entry(entry, recorded_try::written, false);
}

}  // namespace

void open_replay_input() {
  const char* named = std::getenv(replay_input_variable);
  if (named == nullptr) return;
  const int fd = descriptor_named(named);
  if (fd < 0 || fcntl(fd, F_GETFD) < 0) {
    error(std::string("The replay's ") + replay_input_variable + "=" + named +
          " names no open descriptor above standard error.");
  }
  const unique_fd replay(fd);
  // A file only: a pipe or a terminal could hold the game up before its window opens.
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    error(std::string("The replay's ") + replay_input_variable + "=" + named + " is not a file.");
  }
  // The launcher's descriptor is read from its start and not passed on.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  if (lseek(fd, 0, SEEK_SET) < 0 && errno != ESPIPE) {
    error("Cannot read the replay: " + system_reason(errno));
  }
  const std::optional<std::string> bytes = read_open_file(fd, replay_file_limit + 1, false);
  if (!bytes) error("Cannot read the replay: " + system_reason(errno));
  use_replay(*bytes);
}

void use_replay(const std::string& bytes) {
  replay_read read = decode_replay(bytes);
  if (!read.record) error("The replay is refused: " + read.refusal + ".");
  flown = std::move(read.record);
  next_tick.emplace(*flown);
  resumed_win = false;
  use_random_seeds({flown->build_seed, flown->flight_seed});
  next_try = 0;
  keep_scores_out_of_table(recorded_answer);
}

bool replaying() {
  return flown.has_value();
}

void check_replay_start(const char* speed, const std::optional<std::uint64_t>& hash) {
  if (!flown) return;
  if (flown->speed != speed) {
    error("The replay was flown at speed " + flown->speed + ", not " + speed + ".");
  }
  const bool tunnel = random_level != 0;
  if (tunnel != flown->level.empty()) {
    error(tunnel ? "The replay was flown on the level " + flown->level + ", not in the tunnel."
                 : "The replay was flown in the tunnel, not on a level file.");
  }
  if (!tunnel && hash != flown->level_hash) {
    error("The replay was flown on other bytes than those of " + level_file_name + ".");
  }
}

bool replay_done() {
  if (!next_tick) return true;
  // A crash ends a flight for good, and a won game resumed finds the end again in its next tick:
  // a replay whose ticks go on past either is damaged, and is not flown on.
  const bool flew_past_win = resumed_win && _pause_ == 0;
  if ((gover != 0 || flew_past_win) && !next_tick->done()) {
    error("The replay is refused: it holds " +
          std::to_string(flown->ticks - next_tick->ticks_taken()) +
          " ticks past the end of its flight at tick " + std::to_string(next_tick->ticks_taken()) +
          ".");
  }
  if (!next_tick->done() && gover == 0) return false;
  // The flight is flown: answers of the table still due came after its last tick.
  while (table_write_waiting()) retry_table_write();
  return true;
}

tick_report replay_step() {
  // An answer of the table due after the ticks flown so far comes before the next tick.
  if (table_write_waiting()) retry_table_write();
  const replay_tick next = next_tick->next();
  tick_input input;
  input.climb_held = next.held;
  input.climb_pressed = next.lifted;
  const bool waiting = _pause_ != 0;
  if (waiting) input.resume = true;
  resumed_win = waiting && gwin != 0;
  spacehold = next.held ? 1 : 0;
  apply_input(input);
  tick_report report = engine(input);
  report.resumed = waiting;
  return report;
}

void forget_replay_input() {
  next_try = 0;
  resumed_win = false;
  flown.reset();
  next_tick.reset();
}

}  // namespace veltrask
