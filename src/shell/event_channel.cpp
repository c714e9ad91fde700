#include "shell/event_channel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/events.h"
#include "format/event_format.h"
#include "format/file_io.h"
#include "format/replay_format.h"
#include "shell/launcher_descriptor.h"

namespace veltrask {

namespace {

// The launcher's descriptor while it takes events; closed on a failed write.
struct launcher_channel {
  unique_fd fd;
  bool socket = false;  // written with send
};
launcher_channel channel;
int channel_number = -1;  // its number while its flags are the game's to give back
int blocking_flags = -1;  // its flags as the launcher gave them, while made non-blocking

// Gives the launcher's pipe its flags back as the game ends, the file description being shared
// with the launcher.
void restore_channel_flags() {
  if (blocking_flags >= 0 && channel_number >= 0) fcntl(channel_number, F_SETFL, blocking_flags);
}

// Writes to the channel without SIGPIPE, whose default ends the game when the reader has gone:
// a socket through send's MSG_NOSIGNAL; anything else with SIGPIPE blocked in this thread for
// the write, and the signal the write raised (SIGPIPE from a write goes to the writing thread)
// taken before it is unblocked. The write then fails with EPIPE, which closes the channel.
ssize_t write_without_sigpipe(const char* data, std::size_t size) {
  if (channel.socket) return send(channel.fd.get(), data, size, MSG_NOSIGNAL);
#ifdef __EMSCRIPTEN__
  return write(channel.fd.get(), data, size);
#else
  sigset_t pipe_only;
  sigset_t before;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  if (pthread_sigmask(SIG_BLOCK, &pipe_only, &before) != 0) return -1;
  const ssize_t written = write(channel.fd.get(), data, size);
  const int write_error = errno;
  if (written < 0 && write_error == EPIPE && sigismember(&before, SIGPIPE) == 0) {
    const timespec no_wait{0, 0};
    while (sigtimedwait(&pipe_only, nullptr, &no_wait) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = write_error;
  return written;
#endif
}

void write_events(const std::vector<game_event>& events) {
  if (!channel.fd) return;
  std::string lines;
  for (const game_event& event : events) lines += encode_event(event);
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t written = write_without_sigpipe(rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      restore_channel_flags();
      channel_number = -1;
      channel.fd = unique_fd();  // full or gone: the launcher hears no more, the game goes on
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void open_event_channel() {
  const char* named = std::getenv(event_channel_variable);
  const int fd = descriptor_named(named);
  if (fd < 0) return;
  // The replay's descriptor is closed once read: the events would then go to whatever the
  // number names next (the X connection).
  if (descriptor_named(std::getenv(replay_input_variable)) == fd) {
    error(std::string(event_channel_variable) + " and " + replay_input_variable +
          " both name descriptor " + named + "; give the events and the replay one each.");
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return;
  // A pipe or socket that is full refuses the write instead of holding the tick. Only those are
  // made non-blocking: the flag belongs to the open file, which a terminal or a file shares with
  // the programs that opened it, and neither of those holds a write up for long.
  struct stat status {};
  if (fstat(fd, &status) != 0) return;
  if ((S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) && (flags & O_NONBLOCK) == 0) {
    if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
    blocking_flags = flags;
    channel_number = fd;
    std::atexit(restore_channel_flags);
  }
  // The game starts nothing that should inherit the channel.
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
  channel.socket = S_ISSOCK(status.st_mode);
  channel.fd = unique_fd(fd);
  listen_to_events(write_events);
}

}  // namespace veltrask
