// What the level loader does with files that are not plain level files: a FIFO, a folder or a
// texture that is a FIFO ends with the game's message at once instead of waiting for a writer;
// a file of a million empty records loads in little memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "error.h"
#include "hang_guard.h"
#include "level_files.h"
#include "level_format.h"
#include "loadlevel.h"
#include "main.h"
#include "quiet_stdout.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

std::string load_message(const std::string& path) {
  random_level = 0;
  level_file_name = path;
  const testing::quiet_stdout quiet;
  try {
    loadlevel();
  } catch (const fatal_error& failure) {
    return failure.message;
  }
  return "";
}

TEST(LevelFileKinds, WhatIsNoRegularFileEndsWithTheGamesMessageAtOnce) {
  testing::temp_dir dir;
  ASSERT_EQ(mkfifo("fifo.lvl", 0600), 0);
  ASSERT_EQ(mkfifo("fifo.rgb", 0600), 0);
  std::filesystem::create_directory("folder.lvl");
  const box_body course = testing::make_box(-50, 50, -40, 40, 0, 900);
  const box_body box = testing::make_box(-5, 5, -5, 5, 10, 20);
  testing::write_file("texture.lvl",
                      testing::level_bytes(course, {texture_record(box, "fifo.rgb")}));

  const struct {
    const char* path;
    const char* message;
  } cases[] = {
      {"fifo.lvl", "Error reading file."},
      {"folder.lvl", "Error reading file."},
      {"texture.lvl", "Can't open texture file!\n"},
  };
  const testing::hang_guard guard(20);
  for (const auto& c : cases) {
    EXPECT_EQ(load_message(c.path), c.message) << c.path;
  }
}

// Records with neither box bit are not stored: a million of them cost the file's bytes and a
// little more, where each once made a 616-byte box. The load runs in a child process under an
// address-space limit far below what storing them would take.
TEST(LevelFileKinds, AMillionEmptyRecordsLoadUnderAMemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  testing::temp_dir dir;
  std::string bytes = testing::level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900), {});
  bytes.append(1000000, '\x01');
  testing::write_file("empty.lvl", bytes);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{std::size_t{400} << 20U, std::size_t{400} << 20U};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    if (!load_message("empty.lvl").empty()) _exit(3);
    _exit(container_first && !container_first->next ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: the load failed, 2: records were stored";
#endif
}

}  // namespace
}  // namespace veltrask
