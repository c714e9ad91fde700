// The game run as a child of `play`, its standard output going to a log instead of the terminal
// and its events into a file that `play` reads once the game is over.
#pragma once

#include <string>
#include <vector>

#include "format/file_io.h"
#include "format/replay_format.h"
#include "play/game_outcome.h"

namespace veltrask::tool {

// A file with no name for the game's events; play's own descriptor, which the game gets too.
unique_fd open_event_file();

// Starts `argv` (the game's path first) with standard output to `log_fd`, its event channel on
// `events_fd` and, when `replay_fd` is not -1, a replay to fly on that descriptor, and waits for it
// to end. Meanwhile the keyboard's interrupt and quit signals reach the game alone, so that `play`
// still keeps the log and tells how the game ended; the game is ended when `play` is. Ends through
// `error` when the game cannot be started.
game_exit run_logged_game(const std::vector<std::string>& argv, int log_fd, int events_fd,
                          int replay_fd = -1);

// What the events in `events_fd` tell, read from its start. A last line the game could not end
// (it was killed while writing it) is left out.
game_outcome read_game_events(int events_fd);

// The game's replay, built from the same events: false when the game told no start.
bool read_game_replay(int events_fd, replay_record& replay);

// A file with no name holding `bytes`, read from its start, which a child started with it as
// `replay_fd` inherits.
unique_fd replay_file_for_game(const std::string& bytes);

}  // namespace veltrask::tool
