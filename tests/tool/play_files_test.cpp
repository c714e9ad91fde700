// The files `play` and `levels` keep for the player, tried directly: the names of practice copies
// (one table each, whatever the distance, and read back), the newest logs kept, the findings cache
// (its entries the player's own, its file never written through a link or over a device) and the
// player's folders (no one else's to write in).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/content_hash.h"
#include "core/error.h"
#include "format/table_format.h"
#include "level_files.h"
#include "play/findings_cache.h"
#include "play/game_log.h"
#include "play/player_folders.h"
#include "play/practice_copy.h"
#include "temp_dir.h"

namespace veltrask::tool {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

mode_t mode_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info.st_mode;
}

// Each distance its own name and table: no dot for the table's name to stop at, no exponent,
// nothing of the distance lost.
TEST(PracticeNames, EveryDistanceHasANameAndATableOfItsOwn) {
  const struct {
    float from;
    const char* name;
  } cases[] = {
      {100.0F, "easy-from-100"},
      {100.5F, "easy-from-100_5"},
      {100.25F, "easy-from-100_25"},
      {1150.0F, "easy-from-1150"},
      {0.5F, "easy-from-0_5"},
      {1.5e6F, "easy-from-1500000"},
      {1e-45F, "easy-from-0_000000000000000000000000000000000000000000001"},
  };
  std::vector<std::string> tables;
  for (const auto& c : cases) {
    const std::string name = practice_name("easy", c.from);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(highscore_file_name(name + ".lvl"), name + ".hgh") << "the table keeps it whole";
    tables.push_back(highscore_file_name(name + ".lvl"));
    const std::optional<practice_copy_name> back = practice_copy_of(name);
    ASSERT_TRUE(back) << name;
    EXPECT_EQ(back->stem, "easy");
    EXPECT_EQ(back->from, c.from) << "`replay` counts the distance `play` counted";
  }
  EXPECT_NE(highscore_file_name(practice_name("easy", 1.0F) + ".lvl"), tables.back());
  // Names `play` never gives a copy are levels of their own.
  for (const char* level : {"easy", "easy-from-", "-from-5", "easy-from-07", "easy-from-1_50",
                            "easy-from-5_", "easy-from-0", "easy-from-1e5", "easy-from-x"}) {
    EXPECT_FALSE(practice_copy_of(level)) << level;
  }
}

// `play` keeps its last ten logs and replays: ten games in one second, the newest started by a
// process of a lower number, still keep the newest, and the one just written is never removed.
TEST(GameFiles, TheNewestAreKeptAndTheOneJustWrittenAlways) {
  testing::temp_dir dir;
  const auto older = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  for (int pid = 900; pid < 912; ++pid) {
    const std::string name = "game-20261218-104500-" + std::to_string(pid) + ".log";
    write_file(name, "old");
    fs::last_write_time(name, older + std::chrono::milliseconds(pid));
  }
  write_file("notes.txt", "the player's");
  write_file("game-20261218-104500-100.log", "new");
  keep_newest_files(".", "game-", ".log", kept_game_logs, "game-20261218-104500-100.log");

  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator("."))
    left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  std::vector<std::string> expected = {"game-20261218-104500-100.log", "notes.txt"};
  for (int pid = 903; pid < 912; ++pid)
    expected.push_back("game-20261218-104500-" + std::to_string(pid) + ".log");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(left, expected);
}

// The cells `levels` finds, with a count of how often they had to be found.
struct counted_work {
  int calls = 0;
  level_cells operator()() {
    ++calls;
    return {"1 2 3", "5"};
  }
};

level_cells cells_from(const fs::path& file, counted_work& work) {
  findings_cache cache(file, "build", 2);
  const level_cells cells = cache.cells_of("easy", "0123456789abcdef", std::ref(work));
  std::ostringstream notes;
  cache.keep(notes);
  EXPECT_EQ(notes.str(), "");
  return cells;
}

// An entry is believed only when the player's own key vouches for it: one written with the
// public hash alone (by another user, in a shared cache folder) is found again, never shown.
TEST(FindingsCache, BelievesOnlyEntriesThePlayersKeyVouchesFor) {
  testing::temp_dir dir;
  fs::create_directory("cache");
  ASSERT_EQ(chmod("cache", 0700), 0);
  const fs::path file = fs::absolute("cache/levels-findings");
  counted_work work;
  cells_from(file, work);
  EXPECT_EQ(work.calls, 1);
  EXPECT_EQ((mode_of(file.string() + ".key") & 0777), 0600U);
  cells_from(file, work);
  EXPECT_EQ(work.calls, 1) << "the player's own entry is believed";

  // A forged entry, its check the public hash of its line, as anyone can make it.
  const std::string kept = read_file(file.string());
  const std::size_t line = kept.find("0123456789abcdef\t");
  ASSERT_NE(line, std::string::npos) << kept;
  const std::string forged = "0123456789abcdef\teasy\t\x1b]0;owned\x07\t5";
  write_file(file.string(), kept.substr(0, line) + forged + "\t" + hash_text(forged) + "\n");
  EXPECT_EQ(cells_from(file, work), (level_cells{"1 2 3", "5"}));
  EXPECT_EQ(work.calls, 2);

  // A key anyone may read is no key: a new one is made, and the old entries found again.
  ASSERT_EQ(chmod((file.string() + ".key").c_str(), 0644), 0);
  cells_from(file, work);
  EXPECT_EQ(work.calls, 3);
  EXPECT_EQ((mode_of(file.string() + ".key") & 0777), 0600U);
}

// The cache replaces its name: a link there is replaced, the file it led to left as it was; a
// device behind a link, or at the name, is left alone and the cache not kept, said once.
TEST(FindingsCache, NeverWritesThroughALinkNorOverADevice) {
  testing::temp_dir dir;
  fs::create_directory("cache");
  ASSERT_EQ(chmod("cache", 0700), 0);
  write_file("notes.txt", "the player's notes");
  fs::create_symlink("../notes.txt", "cache/levels-findings");
  counted_work work;
  cells_from(fs::absolute("cache/levels-findings"), work);
  EXPECT_EQ(read_file("notes.txt"), "the player's notes");
  EXPECT_TRUE(S_ISREG(mode_of("cache/levels-findings")));

  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  ASSERT_EQ(mknod("null", S_IFCHR | 0666, makedev(1, 3)), 0);
  fs::remove("cache/levels-findings");
  fs::create_symlink("../null", "cache/levels-findings");
  ASSERT_EQ(mknod("cache/other-findings", S_IFCHR | 0666, makedev(1, 3)), 0);
  for (const char* name : {"cache/levels-findings", "cache/other-findings"}) {
    SCOPED_TRACE(name);
    findings_cache cache(fs::absolute(name), "build", 2);
    cache.cells_of("easy", "0123456789abcdef", std::ref(work));
    std::ostringstream notes;
    cache.keep(notes);
    EXPECT_NE(notes.str().find("not kept"), std::string::npos) << notes.str();
    EXPECT_EQ(notes.str().find('\n'), notes.str().size() - 1) << "said in one line";
    EXPECT_TRUE(S_ISCHR(mode_of("null")));
    EXPECT_TRUE(S_ISLNK(mode_of("cache/levels-findings")));
    EXPECT_TRUE(S_ISCHR(mode_of("cache/other-findings")));
  }
}

// The folders play makes are the player's alone whatever the umask; one that others may write
// in is refused, saying how to mend it.
TEST(PlayerFolders, AreThePlayersAloneWhateverTheUmask) {
  testing::temp_dir dir;
  const mode_t saved = umask(0);
  make_own_folder(fs::absolute("state/veltrask3d"));
  umask(saved);
  EXPECT_EQ(mode_of("state") & 0777, 0700U);
  EXPECT_EQ(mode_of("state/veltrask3d") & 0777, 0700U);

  for (const mode_t open : {0770, 0775, 0757, 01777}) {
    SCOPED_TRACE(open);
    ASSERT_EQ(chmod("state/veltrask3d", open), 0);
    try {
      make_own_folder(fs::absolute("state/veltrask3d"));
      ADD_FAILURE() << "a folder others may write in was used";
    } catch (const fatal_error& refused) {
      EXPECT_NE(refused.message.find("chmod go-w " + fs::absolute("state/veltrask3d").string()),
                std::string::npos)
          << refused.message;
    }
  }
}

}  // namespace
}  // namespace veltrask::tool
