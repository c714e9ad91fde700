#include "play/logged_game.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>

#include "core/error.h"
#include "format/file_io.h"

namespace veltrask::tool {

namespace {

// The keyboard's signals ignored by `play` while the game runs, as system() does.
class keyboard_signals_ignored {
 public:
  keyboard_signals_ignored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
  }
  ~keyboard_signals_ignored() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  keyboard_signals_ignored(const keyboard_signals_ignored&) = delete;
  keyboard_signals_ignored& operator=(const keyboard_signals_ignored&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// In the child, between fork and exec: only calls that are safe there. A failed exec sends its
// errno through `report` (closed on a successful exec) and ends the child.
[[noreturn]] void start_game(char* const* argv, int log_fd, int report, pid_t parent) {
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // play ended: so is the game
  if (getppid() != parent) _exit(127);
  int failure = 0;
  if (dup2(log_fd, STDOUT_FILENO) < 0) {
    failure = errno;
  } else {
    execv(argv[0], argv);
    failure = errno;
  }
  const ssize_t written = write(report, &failure, sizeof failure);
  _exit(written == sizeof failure ? 127 : 126);
}

}  // namespace

game_exit run_logged_game(const std::vector<std::string>& argv, int log_fd) {
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);

  std::array<int, 2> report{};
  if (pipe2(report.data(), O_CLOEXEC) != 0) {
    error("cannot start the game: " + system_reason(errno));
  }
  const unique_fd report_in(report[0]);
  unique_fd report_out(report[1]);
  std::cout.flush();
  std::fflush(nullptr);
  const keyboard_signals_ignored ignored;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) error("cannot start the game: " + system_reason(errno));
  if (child == 0) start_game(pointers.data(), log_fd, report_out.get(), parent);
  report_out = unique_fd();

  int failure = 0;
  ssize_t got = 0;
  do {
    got = read(report_in.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) error("lost the game: " + system_reason(errno));
  }
  if (got == sizeof failure) {
    error(argv[0] + ": cannot start the game: " + system_reason(failure));
  }
  game_exit ended;
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

game_trace read_game_log(int log_fd, bool tunnel) {
  game_trace trace;
  trace.tunnel = tunnel;
  std::array<unsigned char, 65536> chunk{};
  std::string partial;
  off_t at = 0;
  while (true) {
    const ssize_t got = pread(log_fd, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error("cannot read the game's log: " + system_reason(errno));
    if (got == 0) break;
    at += got;
    partial.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
    std::size_t start = 0;
    for (std::size_t end = partial.find('\n'); end != std::string::npos;
         end = partial.find('\n', start)) {
      read_trace_line(trace, std::string_view(partial).substr(start, end - start));
      start = end + 1;
    }
    partial.erase(0, start);
  }
  if (!partial.empty()) read_trace_line(trace, partial);
  return trace;
}

}  // namespace veltrask::tool
