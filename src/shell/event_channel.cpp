#include "shell/event_channel.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/events.h"
#include "format/event_format.h"
#include "format/file_io.h"
#include "shell/launcher_descriptor.h"

namespace veltrask {

namespace {

unique_fd channel;  // the launcher's descriptor while it takes events; closed on a failed write

void write_events(const std::vector<game_event>& events) {
  if (!channel) return;
  std::string lines;
  for (const game_event& event : events) lines += encode_event(event);
  std::string_view rest = lines;
  while (!rest.empty()) {
    const ssize_t written = write(channel.get(), rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      channel = unique_fd();  // full or gone: the launcher hears no more, the game goes on
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void open_event_channel() {
  const int fd = descriptor_named(std::getenv(event_channel_variable));
  if (fd < 0) return;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return;
  // A pipe that is full refuses the write instead of holding the tick; the game starts nothing
  // that should inherit the channel.
  if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0 || fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return;
  channel = unique_fd(fd);
  listen_to_events(write_events);
}

}  // namespace veltrask
