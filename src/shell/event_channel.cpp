#include "shell/event_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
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

unique_fd channel;  // the launcher's descriptor while it takes events; closed on a failed write
int channel_number = -1;  // its number while its flags are the game's to give back
int blocking_flags = -1;  // its flags as the launcher gave them, while made non-blocking

// Gives the launcher's pipe its flags back as the game ends, the file description being shared
// with the launcher.
void restore_channel_flags() {
  if (blocking_flags >= 0 && channel_number >= 0) fcntl(channel_number, F_SETFL, blocking_flags);
}

void write_events(const std::vector<game_event>& events) {
  if (!channel) return;
  std::string lines;
  for (const game_event& event : events) lines += encode_event(event);
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t written = write(channel.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      restore_channel_flags();
      channel_number = -1;
      channel = unique_fd();  // full or gone: the launcher hears no more, the game goes on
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
  channel = unique_fd(fd);
  listen_to_events(write_events);
}

}  // namespace veltrask
