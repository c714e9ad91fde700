// The ten-best table as a file among other files: it is never written through a symbolic link or
// a second name (hard link), keeps its owner and mode, respects its write protection, is written
// in place where it cannot be replaced, is never a folder, FIFO or socket, never the level file,
// and games that end together or are killed while writing neither lose a score nor leave a temp
// file.
//
// The games run in child processes as the player: as `nobody` when the tests run as root (whom
// permissions do not stop), otherwise as the user running them. The cases with another player's
// table need root to make it and are skipped otherwise.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/highscore.h"
#include "core/main.h"
#include "hang_guard.h"
#include "quiet_stdout.h"
#include "score_entry.h"
#include "table_bytes.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

bool running_as_root() {
  return geteuid() == 0;
}
uid_t player_uid() {
  return running_as_root() ? nobody : geteuid();
}
gid_t player_gid() {
  return running_as_root() ? nobody : getegid();
}

// Hands a file the tests made to the player (without following links).
void give_to_player(const std::string& path) {
  if (running_as_root()) {
    ASSERT_EQ(lchown(path.c_str(), player_uid(), player_gid()), 0) << path;
  }
}

using testing::record_bytes;
std::string fillers(int count) {
  return testing::filler_bytes(count);
}

// The table the cases start from, and what alice's 70 makes of it.
const std::string old_table = record_bytes("bob", 100) + record_bytes("carl", 50) + fillers(8);
const std::string alice_in =
    record_bytes("bob", 100) + record_bytes("alice", 70) + record_bytes("carl", 50) + fillers(7);
const std::string alice_new = record_bytes("alice", 70) + fillers(9);

struct game_end {
  int status;           // 0: the table was written; 1: the game ended through `error`
  std::string message;  // the message of `error`
};

// Ends a game of `name` with `score` on the level `level`, in a child process run as the player.
game_end end_game(const std::string& level, const char* name, float score,
                  const std::function<void()>& before = {}) {
  int message_pipe[2];
  if (pipe(message_pipe) != 0) return {-1, "pipe failed"};
  const pid_t child = fork();
  if (child == 0) {
    close(message_pipe[0]);
    if (running_as_root() &&
        (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
      _exit(3);
    }
    umask(022);
    if (before) before();
    int status = 0;
    {
      const testing::quiet_stdout quiet;
      level_file_name = level;
      std::memset(highscorer, 0, sizeof highscorer);
      std::snprintf(highscorer, sizeof highscorer, "%s", name);
      try {
        testing::enter_score(score);
      } catch (const fatal_error& failure) {
        if (write(message_pipe[1], failure.message.data(), failure.message.size()) < 0) _exit(4);
        status = 1;
      }
    }
    _exit(status);
  }
  close(message_pipe[1]);
  game_end end{-1, ""};
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(message_pipe[0], buffer, sizeof buffer)) > 0) {
    end.message.append(buffer, static_cast<std::size_t>(got));
  }
  close(message_pipe[0]);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  if (WIFEXITED(wait_status)) end.status = WEXITSTATUS(wait_status);
  return end;
}

std::set<std::string> listing(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& item : fs::directory_iterator(folder)) {
    names.insert(item.path().filename().string());
  }
  return names;
}

struct stat status_of(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status;
}

// The folder every case plays in: "room", with the table "room/x.hgh" of the level "room/x.lvl".
void make_room(mode_t mode) {
  fs::create_directory("room");
  give_to_player("room");
  chmod("room", mode);
}

void write_table(const std::string& path, mode_t mode) {
  testing::write_file(path, old_table);
  give_to_player(path);
  chmod(path.c_str(), mode);
}

const std::string long_base(251, 'n');  // + ".hgh": 255 bytes, the longest name there is

struct identity_case {
  const char* label;
  void (*prepare)();
  const char* level;        // the level played, beside its table; null: a 255-byte table name
  const char* real_table;   // where the table's bytes are (a link's target)
  bool other_owner;         // the table is root's and the player is not (needs root)
  const char* expected;     // the table afterwards: "in" alice entered, "new" a new table,
                            // "old" unchanged
  bool in_place;            // written over itself (same inode) rather than replaced
  mode_t mode;              // of the real table afterwards
  const char* message;      // the start of the game's message, or null: no message
  bool needs_root = false;  // the case's folder must be another user's (needs root)
};

void PrintTo(const identity_case& c, std::ostream* out) {
  *out << c.label;
}

const identity_case identity_cases[] = {
    {"PrivateTableKeepsItsMode",
     [] {
       make_room(0755);
       write_table("room/x.hgh", 0600);
     },
     "room/x.lvl", "room/x.hgh", false, "in", false, 0600, nullptr},
    {"ReadOnlyTableIsNotWritten",
     [] {
       make_room(0755);
       write_table("room/x.hgh", 0444);
     },
     "room/x.lvl", "room/x.hgh", false, "old", true, 0444,
     "Can't open highscore file for writing! room/x.hgh: Permission denied"},
    {"OwnSymlinkIsNotFollowed",
     [] {
       make_room(0755);
       fs::create_directory("room/real");
       give_to_player("room/real");
       write_table("room/real/t.hgh", 0640);
       fs::create_symlink("real/t.hgh", "room/x.hgh");
       give_to_player("room/x.hgh");
     },
     "room/x.lvl", "room/real/t.hgh", false, "old", true, 0640,
     "Can't open highscore file for writing! room/x.hgh: it is a symbolic link, and the table is "
     "never written through a link; the file it leads to is left as it is."},
    {"SymlinkToNoTableYetCreatesNothing",
     [] {
       make_room(0755);
       fs::create_symlink("t.hgh", "room/x.hgh");
       give_to_player("room/x.hgh");
     },
     "room/x.lvl", "room/t.hgh", false, "old", true, 0,
     "Can't open highscore file for writing! room/x.hgh: it is a symbolic link"},
    // A download unpacked by the player: its table's name leads out of its folder.
    {"SymlinkOutOfTheFolderIsNotFollowed",
     [] {
       make_room(0755);
       fs::create_directory("home");
       give_to_player("home");
       write_table("home/.bashrc", 0644);
       fs::create_symlink("../home/.bashrc", "room/x.hgh");
       give_to_player("room/x.hgh");
     },
     "room/x.lvl", "home/.bashrc", false, "old", true, 0644,
     "Can't open highscore file for writing! room/x.hgh: it is a symbolic link"},
    // Another user's folder, neither sticky nor the player's, holding a shared level and a link
    // named like its table that leads to the player's notes.
    {"LinkInAnotherUsersFolderIsNotFollowed",
     [] {
       fs::create_directory("room");
       chmod("room", 0755);
       fs::create_directory("home");
       give_to_player("home");
       write_table("home/notes.txt", 0644);
       fs::create_symlink(fs::absolute("home/notes.txt"), "room/x.hgh");
     },
     "room/x.lvl", "home/notes.txt", false, "old", true, 0644,
     "Can't open highscore file for writing! room/x.hgh: it is a link that another user made, "
     "and the table is never written through a link",
     true},
    {"HardLinkIsNotWrittenThrough",
     [] {
       make_room(0755);
       write_table("room/x.hgh", 0644);
       fs::create_hard_link("room/x.hgh", "room/y.hgh");
     },
     "room/x.lvl", "room/y.hgh", false, "old", true, 0644,
     "Can't open highscore file for writing! room/x.hgh: it has 2 names (hard links), and the "
     "table is never written through a second name; the file is left as it is."},
    // A second name for a file of the player's outside the folder (where protected_hardlinks is
    // 0, another user can make one of these in a shared folder).
    {"HardLinkToAFileOutsideIsNotWrittenThrough",
     [] {
       make_room(0755);
       fs::create_directory("home");
       give_to_player("home");
       write_table("home/notes.txt", 0600);
       fs::create_hard_link("home/notes.txt", "room/x.hgh");
     },
     "room/x.lvl", "home/notes.txt", false, "old", true, 0600,
     "Can't open highscore file for writing! room/x.hgh: it has 2 names (hard links)"},
    {"WritableTableInAReadOnlyFolder",
     [] {
       make_room(0755);
       write_table("room/x.hgh", 0666);
       chmod("room", 0555);
     },
     "room/x.lvl", "room/x.hgh", false, "in", true, 0666, nullptr},
    {"AnotherPlayersTableInAStickyFolder",
     [] {
       fs::create_directory("room");
       chmod("room", 01777);
       testing::write_file("room/x.hgh", old_table);
       chmod("room/x.hgh", 0666);
     },
     "room/x.lvl", "room/x.hgh", true, "in", true, 0666, nullptr},
    {"AnotherPlayersTableKeepsItsOwner",
     [] {
       fs::create_directory("room");
       chmod("room", 0777);
       testing::write_file("room/x.hgh", old_table);
       chmod("room/x.hgh", 0666);
     },
     "room/x.lvl", "room/x.hgh", true, "in", true, 0666, nullptr},
    {"NameTooLongForATempName",
     [] {
       make_room(0755);
       write_table("room/" + long_base + ".hgh", 0644);
     },
     nullptr, "", false, "in", false, 0644, nullptr},
    {"TableThatIsAFolder",
     [] {
       make_room(0755);
       fs::create_directory("room/x.hgh");
     },
     "room/x.lvl", "room/x.hgh", false, "old", true, 0,
     "Can't read highscore file room/x.hgh: not a regular file"},
    {"TableThatIsAFifo",
     [] {
       make_room(0755);
       mkfifo("room/x.hgh", 0666);
     },
     "room/x.lvl", "room/x.hgh", false, "old", true, 0,
     "Can't read highscore file room/x.hgh: not a regular file"},
    {"TableThatIsASocket",
     [] {
       make_room(0755);
       const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
       sockaddr_un address{};
       address.sun_family = AF_UNIX;
       std::snprintf(address.sun_path, sizeof address.sun_path, "room/x.hgh");
       ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
       close(fd);
     },
     "room/x.lvl", "room/x.hgh", false, "old", true, 0,
     "Can't read highscore file room/x.hgh: not a regular file"},
    {"SymlinkToAFolder",
     [] {
       make_room(0755);
       fs::create_directory("room/sub");
       fs::create_symlink("sub", "room/x.hgh");
       give_to_player("room/x.hgh");
     },
     "room/x.lvl", "room/x.hgh", false, "old", true, 0,
     "Can't open highscore file for writing! room/x.hgh: it is a symbolic link"},
    {"SymlinkToADevice",
     [] {
       make_room(0755);
       fs::create_symlink("/dev/zero", "room/x.hgh");
       give_to_player("room/x.hgh");
     },
     "room/x.lvl", "room/x.hgh", false, "old", true, 0,
     "Can't open highscore file for writing! room/x.hgh: it is a symbolic link"},
};

class TableIdentity : public ::testing::TestWithParam<identity_case> {
 protected:
  void SetUp() override {
    // The player must reach the test's folder.
    if (running_as_root()) chmod(dir_.path().c_str(), 0755);
  }
  testing::temp_dir dir_;
};

TEST_P(TableIdentity, TheTableKeepsWhatItIs) {
  const identity_case& c = GetParam();
  if ((c.other_owner || c.needs_root) && !running_as_root()) {
    GTEST_SKIP() << "needs root to make another's file";
  }
  const testing::hang_guard guard(30);  // a FIFO must not block the game
  c.prepare();
  const std::string level = c.level != nullptr ? c.level : "room/" + long_base + ".lvl";
  const std::string real = c.level != nullptr ? c.real_table : "room/" + long_base + ".hgh";
  const auto names_before = listing("room");
  const bool table_before = fs::is_regular_file(real);
  const bool link_before = fs::is_symlink("room/x.hgh");
  const ino_t inode_before = status_of(real).st_ino;

  const game_end end = end_game(level, "alice", 70);

  if (c.message != nullptr) {
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.message.rfind(c.message, 0), 0U) << end.message;
  } else {
    EXPECT_EQ(end.status, 0) << end.message;
  }
  std::set<std::string> names_after = listing("room");
  if (std::string(c.expected) == "new") names_after.erase(fs::path(real).filename().string());
  EXPECT_EQ(names_after, names_before) << "a file was left behind or lost";
  if (!table_before && std::string(c.expected) != "new") return;  // not a table: left alone

  const std::string expected = std::string(c.expected) == "in"    ? alice_in
                               : std::string(c.expected) == "new" ? alice_new
                                                                  : old_table;
  EXPECT_EQ(testing::read_file(real), expected);
  const struct stat after = status_of(real);
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  EXPECT_EQ(after.st_uid, c.other_owner ? 0 : player_uid());
  if (table_before) {
    EXPECT_EQ(after.st_ino == inode_before, c.in_place) << "inode";
  }
  EXPECT_EQ(fs::is_symlink("room/x.hgh"), link_before);
}

INSTANTIATE_TEST_SUITE_P(Highscore, TableIdentity, ::testing::ValuesIn(identity_cases),
                         [](const ::testing::TestParamInfo<identity_case>& info) {
                           return std::string(info.param.label);
                         });

// Games that end at the same moment all get into the table: a first table made by two at once,
// and an existing one entered by two, many times over, then by eight at once.
TEST(TableLock, GamesEndingTogetherAllGetIn) {
  const testing::temp_dir dir;
  if (running_as_root()) chmod(dir.path().c_str(), 0777);
  const struct {
    int rounds;
    int games;
    bool table_exists;
  } runs[] = {{30, 2, false}, {30, 2, true}, {3, 8, true}};
  int lost = 0;
  for (const auto& run : runs) {
    for (int round = 0; round < run.rounds; ++round) {
      fs::remove("x.hgh");
      if (run.table_exists) {
        testing::write_file("x.hgh", fillers(10));
        give_to_player("x.hgh");
      }
      int start[2];
      ASSERT_EQ(pipe(start), 0);
      std::vector<pid_t> games;
      for (int i = 0; i < run.games; ++i) {
        const pid_t game = fork();
        if (game == 0) {
          close(start[1]);
          char go = 0;
          // Every game waits here until the pipe closes, then ends at once.
          const auto ends = [&] {
            if (read(start[0], &go, 1) < 0) _exit(5);
          };
          const std::string name = "p" + std::to_string(i);
          _exit(end_game("x.lvl", name.c_str(), static_cast<float>(100 + i), ends).status);
        }
        games.push_back(game);
      }
      close(start[0]);
      close(start[1]);
      for (const pid_t game : games) {
        int status = 0;
        waitpid(game, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      const std::string table = testing::read_file("x.hgh");
      for (int i = 0; i < run.games; ++i) {
        const std::string player = std::string("p").append(std::to_string(i));
        if (table.find(record_bytes(player, static_cast<float>(100 + i))) == std::string::npos) {
          ++lost;
        }
      }
      EXPECT_EQ(listing("."), std::set<std::string>{"x.hgh"});
    }
  }
  EXPECT_EQ(lost, 0) << "scores lost";
}

// A game killed while it writes the table (by SIGKILL, or SIGTERM as at log-out) leaves the old
// table or the new one, whole, whenever the signal comes. SIGTERM leaves no temp file; SIGKILL,
// which nothing can hold off, may leave the one it caught between naming the new table and
// renaming it, and the next game that writes the table removes it.
TEST(TableKill, AGameKilledWhileWritingLeavesAWholeTableAndNoTempFile) {
  const testing::temp_dir dir;
  level_file_name = "x.lvl";
  std::snprintf(highscorer, sizeof highscorer, "k");
  std::minstd_rand random(12345);
  const auto is_temp = [](const std::string& name) {
    return name.size() == std::string(".veltrask3d-new.").size() + 6 &&
           name.rfind(".veltrask3d-new.", 0) == 0;
  };
  for (int round = 0; round < 60; ++round) {
    const bool terminated = round % 2 != 0;
    const std::set<std::string> before = listing(".");
    const pid_t game = fork();
    if (game == 0) {
      const testing::quiet_stdout quiet;
      for (int score = 0;; ++score) testing::enter_score(static_cast<float>(score));
    }
    usleep(static_cast<useconds_t>(random() % 20000));
    kill(game, terminated ? SIGTERM : SIGKILL);
    waitpid(game, nullptr, 0);
    std::set<std::string> names = listing(".");
    std::string left;
    for (const auto& name : names) left += " " + name;
    // A game killed before its first write has not removed an earlier game's temp file yet.
    std::erase_if(names, [&](const std::string& name) {
      return is_temp(name) && (!terminated || before.count(name) != 0);
    });
    const bool whole =
        names.empty() || (names == std::set<std::string>{"x.hgh"} && fs::file_size("x.hgh") == 240);
    EXPECT_TRUE(whole) << "round " << round << " left" << left;
    EXPECT_LE(listing(".").size(), 2U) << "round " << round << ": temp files pile up:" << left;
  }
  {
    const testing::quiet_stdout quiet;
    testing::enter_score(1.0F);
  }
  EXPECT_EQ(listing("."), std::set<std::string>{"x.hgh"});
}

// The level file is never its own table: a level named like its table, or linked to that name,
// ends the game at start-up.
TEST(LevelAsTable, ALevelThatWouldBeItsOwnTableIsRefused) {
  const testing::temp_dir dir;
  const struct {
    const char* label;
    const char* level;
    void (*prepare)();
    bool refused;
  } cases[] = {
      {"named like its table", "x.hgh", [] { testing::write_file("x.hgh", "level"); }, true},
      {"no table yet", "x.lvl", [] { testing::write_file("x.lvl", "level"); }, false},
      {"a table of its own", "x.lvl",
       [] {
         testing::write_file("x.lvl", "level");
         testing::write_file("x.hgh", old_table);
       },
       false},
      {"hard-linked to its table's name", "x.lvl",
       [] {
         testing::write_file("x.lvl", "level");
         fs::create_hard_link("x.lvl", "x.hgh");
       },
       true},
      {"its table a link to it", "x.lvl",
       [] {
         testing::write_file("x.lvl", "level");
         fs::create_symlink("x.lvl", "x.hgh");
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const auto& item : fs::directory_iterator(".")) fs::remove(item.path());
    c.prepare();
    std::string message;
    try {
      refuse_level_as_table(c.level);
    } catch (const fatal_error& failure) {
      message = failure.message;
    }
    if (c.refused) {
      EXPECT_EQ(message.rfind(std::string("The level file ") + c.level, 0), 0U) << message;
    } else {
      EXPECT_EQ(message, "");
    }
    EXPECT_EQ(testing::read_file(c.level), "level");
  }
}

}  // namespace
}  // namespace veltrask
