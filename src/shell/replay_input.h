// A flight flown again: a launcher hands the game a replay (replay_format.h) on a descriptor
// named in the environment as VELTRASK_REPLAY_FD=N, beside the event channel, and starts it with
// the replay's own command line. The game then takes the seeds of `rand` from the replay, checks
// that its level is the one the replay was flown on, leaves the ten-best table alone, and ticks
// with the replay's input instead of the space key's.
#pragma once

#include <string>

#include "core/engine.h"
#include "format/replay_format.h"

namespace veltrask {

// Takes the replay the environment names, if any: read whole from its start, within
// `replay_file_limit`. A variable that names no open descriptor or one that is not a file (a
// pipe, a terminal), or a replay that is damaged, ends the game through `error` before anything
// is opened or written. Call it first
// thing, beside `open_event_channel`.
void open_replay_input();

// Takes `bytes` as the replay to fly (the tests' way in); a refusal ends through `error`.
void use_replay(const std::string& bytes);

// Whether the game flies a replay.
bool replaying();

// At the start, once the command line is read and the level loaded: a speed, level or level
// hash other than the replay's ends the game through `error`. `hash` is the level file's (none
// for the tunnel).
void check_replay_start(const char* speed, const std::optional<std::uint64_t>& hash);

// Whether the replay has no tick left to fly, or the game is over for good; once it has none,
// the table's answers the recorded game had after its last tick are given first. A replay with
// ticks left past a crash, or one whose won game, set running again, flies on without finding
// the end again, is damaged: it ends the game through `error`.
bool replay_done();

// The replay's next tick: the table's answer first if the recorded game had it after the ticks
// flown so far, then the game set running if it waits paused at its start or after a won end,
// space as the replay holds it, one tick. Only while not `replay_done`.
tick_report replay_step();

// Forgets the replay, for tests.
void forget_replay_input();

}  // namespace veltrask
