#include "core/highscore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/main.h"
#include "format/bytes_hash.h"
#include "format/file_io.h"

namespace veltrask {

namespace {

timespec now() {
  timespec time{};
  clock_gettime(CLOCK_REALTIME, &time);
  return time;
}

// A table that cannot be read is never replaced: the game ends, leaving it as it is.
[[noreturn]] void read_failure(const std::string& path, const std::string& reason) {
  error("Can't read highscore file " + path + ": " + reason + ". The table is left as it is.");
}

[[noreturn]] void open_failure(const std::string& path, const std::string& reason) {
  error("Can't open highscore file for writing! " + path + ": " + reason);
}

[[noreturn]] void open_failure(const std::string& path, int error_number) {
  open_failure(path, system_reason(error_number));
}

// An existing table, open and checked: a regular file, not a folder, FIFO, socket or device,
// which could block the game or is no table at all.
struct open_table {
  unique_fd fd;
  struct stat status {};
  int write_refusal = 0;  // why the player may not write it (an errno), or 0
};

// Why the table is refused when its name is a symbolic link: the game chose the name, not the
// player, so whatever a link there leads to is no table of the game's, whoever made the link.
[[noreturn]] void link_refusal(const std::string& path, const struct stat& link) {
  const std::string who =
      link.st_uid == geteuid() ? "it is a symbolic link" : "it is a link that another user made";
  open_failure(path, who +
                         ", and the table is never written through a link; the file it leads to "
                         "is left as it is. Remove the link to keep scores here");
}

// Why the table is refused when its file has other names (hard links): writing it would change
// the file under those names too, and replacing it would part them from it unasked.
[[noreturn]] void hard_link_refusal(const std::string& path, const struct stat& table) {
  open_failure(path, "it has " + std::to_string(table.st_nlink) +
                         " names (hard links), and the table is never written through a second "
                         "name; the file is left as it is. Remove the other names to keep scores "
                         "here");
}

// Opens the table at `path` itself, never through a symbolic link. False when there is none.
bool open_existing(const std::string& path, open_table& table) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) return false;
    read_failure(path, system_reason(errno));
  }
  if (S_ISLNK(status.st_mode)) link_refusal(path, status);
  if (!S_ISREG(status.st_mode)) read_failure(path, "not a regular file");
  // Without blocking, should it have become a FIFO since, and without following a link that
  // took its name since.
  constexpr int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW;
  table.fd = unique_fd(open(path.c_str(), O_RDWR | flags));
  if (!table.fd.valid()) {
    if (errno == ENOENT) return false;
    if (errno == ELOOP && lstat(path.c_str(), &status) == 0) link_refusal(path, status);
    table.write_refusal = errno;
    table.fd = unique_fd(open(path.c_str(), O_RDONLY | flags));
    if (!table.fd.valid()) {
      if (errno == ENOENT) return false;
      if (errno == ELOOP && lstat(path.c_str(), &status) == 0) link_refusal(path, status);
      read_failure(path, system_reason(errno));
    }
  }
  if (fstat(table.fd.get(), &table.status) != 0) read_failure(path, system_reason(errno));
  if (!S_ISREG(table.status.st_mode)) read_failure(path, "not a regular file");
  // A table without any write permission is write-protected for every player, root included.
  if (table.write_refusal == 0 && (table.status.st_mode & 0222) == 0) table.write_refusal = EACCES;
  return true;
}

enum class lock_result { taken, busy, replaced };

// Takes the table for this game alone, without waiting: `busy` while another program holds it,
// `replaced` when the table was replaced or removed since it was opened (the caller opens it
// again).
lock_result lock_table(const std::string& path, open_table& table) {
  while (flock(table.fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return lock_result::busy;
    read_failure(path, "can't lock it: " + system_reason(errno));
  }
  struct stat now {};
  if (lstat(path.c_str(), &now) != 0) return lock_result::replaced;
  if (fstat(table.fd.get(), &table.status) != 0) read_failure(path, system_reason(errno));
  return now.st_dev == table.status.st_dev && now.st_ino == table.status.st_ino
             ? lock_result::taken
             : lock_result::replaced;
}

highscore_table read_table(const std::string& path, const open_table& table) {
  unsigned char bytes[highscore_file_size] = {};
  const ssize_t size = read_up_to(table.fd.get(), bytes, sizeof bytes);
  if (size < 0) read_failure(path, system_reason(errno));
  return parse_highscore_table(bytes, static_cast<std::size_t>(size));
}

// Writes a first table under `path`. False when another game made one first.
bool create_table(const std::string& path, const std::string& bytes) {
  const replace_failure failure = create_whole(path, bytes, 0666);
  if (!failure) return true;
  if (failure.at == replace_failure::create) open_failure(path, failure.error_number);
  if (failure.error_number == EEXIST) return false;
  error("Can't write highscore file " + path + ": " + system_reason(failure.error_number) + ".");
}

enum class replaced { yes, impossible };

// Replaces the table by a new file of the same owner, group and mode, flushed to disk before it
// is renamed over the old one. Renaming is impossible where the folder is not writable, or the
// new file cannot take the old one's owner or group (another player's table, also in a sticky
// shared folder).
replaced replace_by_rename(const std::string& path, const struct stat& old,
                           const std::string& bytes) {
  replace_policy policy;
  policy.what = keep::owner_and_mode;
  policy.old = &old;
  const replace_failure failure = replace_whole(path, bytes, policy);
  const int cause = failure.error_number;
  switch (failure.at) {
    case replace_failure::none:
      return replaced::yes;
    case replace_failure::owner:
      return replaced::impossible;
    case replace_failure::create:
      if (cause == EACCES || cause == EPERM) return replaced::impossible;
      open_failure(path, cause);
    case replace_failure::rename:
      if (cause == EACCES || cause == EPERM || cause == ENAMETOOLONG) return replaced::impossible;
      break;
    case replace_failure::write:
      break;
  }
  error("Can't write highscore file " + path + ": " + system_reason(cause) +
        ". The old table is unchanged.");
}

// Writes the table over itself, for a table whose folder or owner rules out renaming: the file
// under the table's one name (the player's own, or another player's shared table).
void replace_in_place(const std::string& path, const open_table& table, const std::string& bytes) {
  const int fd = table.fd.get();
  if (!write_all_at(fd, bytes, 0) ||
      (table.status.st_size > static_cast<off_t>(bytes.size()) &&
       ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) ||
      fsync(fd) != 0) {
    error("Can't write highscore file " + path + ": " + system_reason(errno) + ".");
  }
}

// Names the table of the game's level at an entry's first try. The name itself is the table:
// a link there is refused when the table is opened, never followed.
void name_table(table_entry& entry) {
  std::printf("[D] writehighscore called\n");
  entry.path = highscore_file_name(level_file_name);
  std::printf("[D] strtok() and strcat() worked, level_highscore_filename = %s\n",
              entry.path.c_str());
  entry.started = true;
}

void trace_first_table_made() {
  std::printf("[D] File created successfully\n");
  std::printf("[D] Wrote the current highscore data\n");
  std::printf("[D] I'm done.\n");
}

// Writes the level's first table, the player on top. False when another game made one first.
bool create_first_table(const table_entry& entry) {
  std::printf("[D] No highscore file found, writing my own.\n");
  const highscore_table table = new_highscore_table(highscorer, entry.new_score);
  if (!create_table(entry.path, serialize_highscore_table(table))) return false;
  trace_first_table_made();
  return true;
}

// Where insert_highscore puts `new_score`: before the first entry it beats, counted from 1.
int rank_of(const highscore_table& table, float new_score) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (new_score > table[i].score) return static_cast<int>(i) + 1;
  }
  return 0;
}

// Puts this game's one entry into `table` at the best score the game reached: a game resumed
// after a win moves its entry up when its score rose, and keeps the entry it has when its score
// fell, so that no other entry is pushed out for a lower score and no slot is left empty. False
// when the game's entry is in the table as it stands, which then needs no write; `entered` tells
// whether the game's entry is in it.
bool place_entry(highscore_table& table, table_entry& entry, bool& entered) {
  float best = entry.new_score;
  if (entry.moves_earlier) {
    const int kept = find_highscore(table, highscorer, entry.earlier_score);
    if (!(entry.new_score > entry.earlier_score)) {  // not higher: kept (also for a NaN)
      if (kept >= 0) {
        entry.rank = kept + 1;
        entered = true;
        return false;
      }
      best = entry.earlier_score;  // its entry went (another game's table): the best goes in
    } else if (kept >= 0) {
      remove_highscore(table, highscorer, entry.earlier_score);
    }
  }
  entry.rank = rank_of(table, best);
  entered = insert_highscore(table, highscorer, best);
  return true;
}

// --- scores kept for a later game ----------------------------------------------------------
//
// A score that could not go into its table, because another program held the table for the
// whole wait, is kept beside the table in a file of its own: one 24-byte record as the table
// holds it, named ".veltrask3d-pending.UID.TIME.TABLE", readable by the player alone (so no other
// user can lock it or read it), made whole or not at all. The player's next game on the table
// that gets its lock enters every such score of the player's before its own, and removes their
// files once the table holding them is on disk.

constexpr std::string_view pending_prefix = ".veltrask3d-pending.";

std::string table_file_part(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The start of the names of the player's pending scores for the table at `path`, and their end.
std::string pending_start() {
  return std::string(pending_prefix) + std::to_string(geteuid()) + ".";
}
// A table's name too long to follow the rest of a pending score's name within the 255 bytes a
// file name may have is given by its hash instead, so that no score is lost to "File name too
// long".
std::string pending_end(const std::string& path) {
  // The prefix, a user number and a time of seconds and nanoseconds at their longest.
  constexpr std::size_t longest_start = pending_prefix.size() + 10 + 1 + 20 + 1 + 9;
  constexpr std::size_t name_limit = 255;
  const std::string table = table_file_part(path);
  if (1 + longest_start + table.size() <= name_limit) return "." + table;
  static const char digits[] = "0123456789abcdef";
  std::uint64_t hash = bytes_hash(table);
  std::string text(16, '0');
  for (std::size_t i = text.size(); i-- > 0; hash >>= 4U) text[i] = digits[hash & 0xFU];
  return ".long-" + text + ".hgh";
}

std::string in_folder(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

struct pending_score {
  std::string file;  // its path
  std::array<char, highscore_name_size + 1> name{};
  float score = 0.0F;
};

// The player's scores kept for the table at `path`: files of the player's own, of one name
// (no hard links), and of one record each; anything else under such a name is left alone.
std::vector<pending_score> read_pending_scores(const std::string& path) {
  std::vector<pending_score> found;
  const std::string folder = folder_of(path);
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(folder.c_str()), closedir);
  if (!entries) return found;
  const std::string start = pending_start();
  const std::string end = pending_end(path);
  while (const dirent* item = readdir(entries.get())) {
    const std::string_view name = item->d_name;
    if (name.size() <= start.size() + end.size() || name.substr(0, start.size()) != start ||
        name.substr(name.size() - end.size()) != end) {
      continue;
    }
    pending_score pending;
    pending.file = in_folder(folder, std::string(name));
    const unique_fd fd(
        open(pending.file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd || fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_uid != geteuid() || status.st_nlink != 1 ||
        status.st_size != static_cast<off_t>(highscore_record_size)) {
      continue;
    }
    unsigned char bytes[highscore_record_size] = {};
    if (read_up_to(fd.get(), bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) continue;
    const highscore_entry record = parse_highscore_table(bytes, sizeof bytes)[0];
    std::copy(record.name.begin(), record.name.end(), pending.name.begin());
    pending.score = record.score;
    found.push_back(std::move(pending));
  }
  return found;
}

// Enters the scores kept for a later game into `table`, each as the game that kept it would have.
void enter_pending(highscore_table& table, const std::vector<pending_score>& pending) {
  for (const pending_score& score : pending)
    insert_highscore(table, score.name.data(), score.score);
}

// Enters the score into the table `existing`, open and locked: true when the game's entry is in
// it. The table is replaced whole where it can be, else written over in place; a file with other
// names is refused. Scores the player's earlier games kept for it go in first.
bool enter_locked(table_entry& entry, const open_table& existing) {
  const std::string& path = entry.path;
  remove_stale_temp_files(folder_of(path), now());
  highscore_table table = read_table(path, existing);
  if (existing.write_refusal != 0) open_failure(path, existing.write_refusal);
  if (existing.status.st_nlink > 1) hard_link_refusal(path, existing.status);
  const std::vector<pending_score> pending = read_pending_scores(path);
  enter_pending(table, pending);
  bool entered = false;
  if (!place_entry(table, entry, entered) && pending.empty()) return entered;
  const std::string bytes = serialize_highscore_table(table);
  if (replace_by_rename(path, existing.status, bytes) == replaced::impossible) {
    replace_in_place(path, existing, bytes);
  }
  for (const pending_score& score : pending) unlink(score.file.c_str());
  return entered;
}

entry_result finished(bool entered) {
  std::printf("[D] writehighscore finished. Probably without errors.\n");
  return entered ? entry_result::entered : entry_result::not_entered;
}

}  // namespace

table_entry start_table_entry(float new_score, const float* earlier_score) {
  table_entry entry;
  entry.new_score = new_score;
  if (earlier_score != nullptr) {
    entry.moves_earlier = true;
    entry.earlier_score = *earlier_score;
  }
  entry.deadline = std::chrono::steady_clock::now() + table_lock_wait;
  return entry;
}

entry_result try_table_entry(table_entry& entry) {
  if (!entry.started) name_table(entry);
  for (;;) {
    open_table existing;
    if (!open_existing(entry.path, existing)) {
      if (create_first_table(entry)) {
        entry.rank = 1;
        entry.made = true;
        return finished(true);
      }
      continue;  // another game made the first table meanwhile
    }
    if (lock_table(entry.path, existing) != lock_result::taken) {
      // Held, or replaced while this game waited for it: the next try opens it again.
      return std::chrono::steady_clock::now() < entry.deadline ? entry_result::waiting
                                                               : entry_result::given_up;
    }
    return finished(enter_locked(entry, existing));
  }
}

entry_result replay_table_entry(table_entry& entry, recorded_try recorded, bool entered) {
  if (!entry.started) name_table(entry);
  switch (recorded) {
    case recorded_try::made:
      std::printf("[D] No highscore file found, writing my own.\n");
      trace_first_table_made();
      entry.rank = 1;
      entry.made = true;
      return finished(true);
    case recorded_try::given_up:
      return entry_result::given_up;
    case recorded_try::waiting:
      return entry_result::waiting;
    case recorded_try::written:
      break;
  }
  return finished(entered);
}

bool keep_for_later(const table_entry& entry, std::string& why) {
  highscore_table record = new_highscore_table(highscorer, entry.new_score);
  const std::string bytes = serialize_highscore_table(record).substr(0, highscore_record_size);
  const timespec time = now();
  const std::string name = pending_start() + std::to_string(time.tv_sec) + "-" +
                           std::to_string(time.tv_nsec) + pending_end(entry.path);
  const replace_failure failure = create_whole(in_folder(folder_of(entry.path), name), bytes, 0600);
  if (!failure) return true;
  why = system_reason(failure.error_number);
  return false;
}

void refuse_level_as_table(const std::string& level_path) {
  const std::string table = highscore_file_name(level_path);
  struct stat level_status {};
  struct stat table_status {};
  const bool same_file =
      table == level_path ||
      (stat(level_path.c_str(), &level_status) == 0 && stat(table.c_str(), &table_status) == 0 &&
       level_status.st_dev == table_status.st_dev && level_status.st_ino == table_status.st_ino);
  if (same_file) {
    error("The level file " + level_path + " is also its highscore file " + table +
          ", which would overwrite it. Give the level file a name of its own, such as one "
          "ending in \".lvl\".");
  }
}

}  // namespace veltrask
