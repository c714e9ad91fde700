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

bool is_game_log(const std::string& name) {
  return name.size() > log_prefix.size() + log_suffix.size() &&
         name.compare(0, log_prefix.size(), log_prefix) == 0 &&
         name.compare(name.size() - log_suffix.size(), log_suffix.size(), log_suffix) == 0;
}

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

namespace {

// Removes all but the `keep` newest logs (by their names, which begin with the time) in `folder`.
// Other files are left alone.
void prune_game_logs(const std::string& folder, std::size_t keep) {
  std::vector<std::string> logs;
  std::error_code failure;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, failure)) {
    const std::string name = entry.path().filename().string();
    if (is_game_log(name) && entry.is_regular_file(failure)) logs.push_back(name);
  }
  if (logs.size() <= keep) return;
  std::sort(logs.begin(), logs.end());
  for (std::size_t i = 0; i + keep < logs.size(); ++i) {
    fs::remove(fs::path(folder) / logs[i], failure);  // best effort: an old log may stay
  }
}

}  // namespace

std::string keep_game_log(game_log& log) {
  std::string path = (fs::path(log.folder) / log.name).string();
  if (fsync(log.file.fd()) != 0 || !log.file.link_as(path)) {
    error(path + ": cannot keep the game's log: " + system_reason(errno));
  }
  sync_folder(log.folder);
  prune_game_logs(log.folder, kept_game_logs);
  return path;
}

}  // namespace veltrask::tool
