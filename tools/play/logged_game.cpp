/*
 * Starts the game as a child process, waits for it to end and reads back what it told. The parent
 * prepares everything before the fork, the child only rewires descriptors and calls exec, and a
 * pipe that closes itself on a successful exec tells the two outcomes apart. The events go to an
 * unnamed memory file, which has to be opened before the run and is read after it. Reading does
 * not move the file's offset, so the outcome and the replay can be taken from the same descriptor
 * in either order.
 */
#include "play/logged_game.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "core/error.h"
#include "format/event_format.h"
#include "format/file_io.h"

namespace veltrask::tool {

namespace {

// The keyboard's signals ignored by `play` while the game runs, as system() does.
class keyboard_signals_ignored {
 public:
  // Both signals become ignored for the whole process, and a forked child inherits that;
  // start_game therefore sets them back to their defaults.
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
  // What the process did on each signal before, filled by the constructor and put back by the
  // destructor.
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// In the child, between fork and exec: only calls that are safe there. A failed exec sends its
// errno through `report` (closed on a successful exec) and ends the child. The event channel
// stays open across the exec, in the child only.
[[noreturn]] void start_game(char* const* argv, char* const* environment, int log_fd, int events_fd,
                             int replay_fd, int report, pid_t parent) {
  // An ignored signal stays ignored across exec, so without these two lines the game would not end
  // on the keyboard's interrupt.
  signal(SIGINT, SIG_DFL);
  signal(SIGQUIT, SIG_DFL);
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // play ended: so is the game
  // If the parent ended between the fork and the prctl, no signal will come for it; a changed
  // parent id shows that case.
  if (getppid() != parent) _exit(127);
  int failure = 0;
  // dup2 gives a copy without the close-on-exec flag. The other descriptors keep their numbers,
  // which the environment names, so their flag is cleared instead.
  if (dup2(log_fd, STDOUT_FILENO) < 0 || fcntl(events_fd, F_SETFD, 0) != 0 ||
      (replay_fd >= 0 && fcntl(replay_fd, F_SETFD, 0) != 0)) {
    failure = errno;
  } else {
    // Returns only when it fails, so the line after it needs no test.
    execve(argv[0], argv, environment);
    failure = errno;
  }
  // _exit skips the flush of the output buffers copied from the parent, whose text would otherwise
  // appear twice.
  const ssize_t written = write(report, &failure, sizeof failure);
  _exit(written == sizeof failure ? 127 : 126);
}

// The words of `words` as exec takes them; they point into `words`.
std::vector<char*> exec_words(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  // execve finds the end of both its lists by a null pointer.
  pointers.push_back(nullptr);
  return pointers;
}

// This process's environment with the game's channel set to `events_fd`, and its replay to
// `replay_fd` or none.
std::vector<std::string> game_environment(int events_fd, int replay_fd) {
  const std::string channel = std::string(event_channel_variable) + "=";
  const std::string replay = std::string(replay_input_variable) + "=";
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view text(*variable);
    // Inherited values are dropped, since they would name descriptors that are not this game's;
    // with no replay, the game then sees no replay variable at all. The "=" in each prefix spares
    // longer names that begin alike.
    if (text.substr(0, channel.size()) != channel && text.substr(0, replay.size()) != replay) {
      variables.emplace_back(*variable);
    }
  }
  variables.push_back(channel + std::to_string(events_fd));
  if (replay_fd >= 0) variables.push_back(replay + std::to_string(replay_fd));
  return variables;
}

// Calls `take` with each line of `fd` from its start, without its newline; a last line without
// one is left out.
template <typename Take>
void read_lines(int fd, Take take) {
  std::array<unsigned char, 65536> chunk{};
  std::string partial;
  off_t at = 0;
  while (true) {
    // The offset is kept here because the game's writes moved the one shared with this descriptor;
    // a plain read would start where they left off.
    const ssize_t got = pread(fd, chunk.data(), chunk.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error("cannot read the game's events: " + system_reason(errno));
    if (got == 0) break;
    at += got;
    partial.append(reinterpret_cast<const char*>(chunk.data()), static_cast<std::size_t>(got));
    std::size_t start = 0;
    // A line may span chunks: "ab\ncd" gives "ab" and keeps "cd"; then "e\nf" makes "cde\nf",
    // gives "cde" and keeps "f", which is dropped at the end of the file.
    for (std::size_t end = partial.find('\n'); end != std::string::npos;
         end = partial.find('\n', start)) {
      take(std::string_view(partial).substr(start, end - start));
      start = end + 1;
    }
    // The views given to `take` point into `partial`, so they are good only during the call.
    partial.erase(0, start);
  }
}

}  // namespace

unique_fd open_event_file() {
  // Closed on exec by default; start_game lifts that in the child, so no other program started
  // from here inherits it.
  unique_fd file(memfd_create("veltrask3d-events", MFD_CLOEXEC));
  if (!file) error("cannot make a file for the game's events: " + system_reason(errno));
  return file;
}

game_exit run_logged_game(const std::vector<std::string>& argv, int log_fd, int events_fd,
                          int replay_fd) {
  // `words` and `variables` own the text that the pointer lists refer to, so they must stay
  // unchanged until the fork. Nothing is allocated in the child.
  std::vector<std::string> words = argv;
  const std::vector<char*> pointers = exec_words(words);
  std::vector<std::string> variables = game_environment(events_fd, replay_fd);
  const std::vector<char*> environment = exec_words(variables);

  std::array<int, 2> report{};
  // Close-on-exec makes the pipe a signal: a successful exec closes the child's end and the read
  // below gets 0 bytes, a failed one sends an errno.
  if (pipe2(report.data(), O_CLOEXEC) != 0) {
    error("cannot start the game: " + system_reason(errno));
  }
  const unique_fd report_in(report[0]);
  unique_fd report_out(report[1]);
  std::cout.flush();
  std::fflush(nullptr);
  // In place before the fork, so there is no moment when the game runs and an interrupt would end
  // `play`.
  const keyboard_signals_ignored ignored;
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) error("cannot start the game: " + system_reason(errno));
  if (child == 0) {
    start_game(pointers.data(), environment.data(), log_fd, events_fd, replay_fd, report_out.get(),
               parent);
  }
  // The parent's writing end has to go, or the read below would wait for ever after a successful
  // exec.
  report_out = unique_fd();

  int failure = 0;
  ssize_t got = 0;
  do {
    got = read(report_in.get(), &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  int status = 0;
  // The child is waited for even when exec failed, so that it is reaped before the error is
  // reported.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) error("lost the game: " + system_reason(errno));
  }
  if (got == sizeof failure) {
    error(argv[0] + ": cannot start the game: " + system_reason(failure));
  }
  game_exit ended;
  // Without WUNTRACED, waitpid reports only a child that has ended, so one of these two cases
  // holds.
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
  return ended;
}

game_outcome read_game_events(int events_fd) {
  game_outcome outcome;
  read_lines(events_fd, [&](std::string_view line) { read_event_line(outcome, line); });
  return outcome;
}

bool read_game_replay(int events_fd, replay_record& replay) {
  replay_recorder recorder;
  read_lines(events_fd, [&](std::string_view line) {
    // A line that decodes to no event is passed over, and the recorder sees the rest in file
    // order.
    if (const std::optional<game_event> event = decode_event(line)) recorder.take(*event);
  });
  replay = recorder.record();
  return recorder.started();
}

unique_fd replay_file_for_game(const std::string& bytes) {
  unique_fd file(memfd_create("veltrask3d-replay", MFD_CLOEXEC));
  if (!file) error("cannot make a file for the replay: " + system_reason(errno));
  std::string_view rest = bytes;
  while (!rest.empty()) {
    // A write may take only part of the bytes; the loop goes on with what is left.
    const ssize_t written = write(file.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) error("cannot write the replay for the game: " + system_reason(errno));
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  // The child shares this descriptor's offset, so without the step back its first read would find
  // the end of the file.
  if (lseek(file.get(), 0, SEEK_SET) != 0) {
    error("cannot write the replay for the game: " + system_reason(errno));
  }
  return file;
}

}  // namespace veltrask::tool
