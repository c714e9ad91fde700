// The game run as a child of `play`, its standard output going to a log instead of the terminal.
#pragma once

#include <string>
#include <vector>

#include "play/game_outcome.h"

namespace veltrask::tool {

// Starts `argv` (the game's path first) with standard output to `log_fd` and waits for it to
// end. Meanwhile the keyboard's interrupt and quit signals reach the game alone, so that `play`
// still keeps the log and tells how the game ended; the game is ended when `play` is. Ends
// through `error` when the game cannot be started.
game_exit run_logged_game(const std::vector<std::string>& argv, int log_fd);

// The trace lines the log holds, read from its start.
game_trace read_game_log(int log_fd, bool tunnel);

}  // namespace veltrask::tool
