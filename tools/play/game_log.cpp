#include "play/game_log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <vector>

#include "common/install_paths.h"
#include "core/error.h"
#include "play/player_folders.h"

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view log_prefix = "game-";
constexpr std::string_view log_suffix = ".log";

}  // namespace

void open_game_log(game_log& log, std::time_t started) {
  const fs::path folder = state_folder();
  make_own_folder(folder);
  log.folder = folder.string();
  // A log has a temp name from the start only where the file system has no unnamed files; one
  // that a killed `play` left is removed here.
  remove_stale_temp_files(log.folder, process_start_time());
  std::tm local{};
  localtime_r(&started, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  log.name =
      std::string(log_prefix) + stamp + "-" + std::to_string(getpid()) + std::string(log_suffix);
  if (!log.file.create(log.folder, 0600)) {
    error(log.folder + ": cannot make the game's log: " + system_reason(errno));
  }
}

void keep_newest_files(const std::string& folder, std::string_view prefix, std::string_view suffix,
                       std::size_t keep, const std::string& just_written) {
  struct kept_file {
    fs::file_time_type written;
    std::string name;
  };
  std::vector<kept_file> files;
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    const std::string name = entry.path().filename().string();
    if (name == just_written || name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
        !entry.is_regular_file(failure)) {
      continue;
    }
    files.push_back({entry.last_write_time(failure), name});
  }
  if (keep == 0 || files.size() < keep) return;
  // Newest first: by the time each was written, to the nanosecond, then by name (the time and
  // process number), since a second holds many games.
  std::sort(files.begin(), files.end(), [](const kept_file& a, const kept_file& b) {
    return a.written != b.written ? a.written > b.written : a.name > b.name;
  });
  for (std::size_t i = keep - 1; i < files.size(); ++i) {
    fs::remove(fs::path(folder) / files[i].name, failure);  // best effort: an old one may stay
  }
}

std::string keep_game_log(game_log& log) {
  std::string path = (fs::path(log.folder) / log.name).string();
  if (fsync(log.file.fd()) != 0 || !log.file.link_as(path)) {
    error(path + ": cannot keep the game's log: " + system_reason(errno));
  }
  sync_folder(log.folder);
  keep_newest_files(log.folder, log_prefix, log_suffix, kept_game_logs, log.name);
  return path;
}

}  // namespace veltrask::tool
