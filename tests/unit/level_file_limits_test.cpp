// What the level loader does with files that are not plain level files: a FIFO, a folder or a
// texture that is a FIFO ends with the game's message at once instead of waiting for a writer;
// a file of a million empty records loads in little memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/error.h"
#include "hang_guard.h"
#include "level_files.h"
#include "format/level_format.h"
#include "core/loadlevel.h"
#include "core/main.h"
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
                      level_bytes(course, {texture_record(box, "fifo.rgb")}));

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
  std::string bytes = level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900), {});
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

// The address space this process holds now, in bytes.
std::size_t address_space_now() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  std::size_t kib = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmSize: %zu kB", &kib) == 1) break;
  }
  std::fclose(status);
  return kib << 10U;
}

// A level of `boxes` coloured boxes, one every 10 units along the course.
[[maybe_unused]] std::string level_of_boxes(int boxes) {
  std::vector<box_record> records;
  records.reserve(static_cast<std::size_t>(boxes));
  for (int i = 0; i < boxes; ++i) {
    const auto near = static_cast<float>(i) * 10;
    records.push_back(colour_record(testing::make_box(-20, 20, 5, 15, near, near + 2)));
  }
  return level_bytes(testing::make_box(-20, 20, -50, 50, 0, 10.0F * boxes + 10), records);
}

// Loads `path` in a child process allowed `room` bytes of address space beyond what it holds
// when it starts; its exit status: 0 loaded with every box, 1 "Can't allocate memory...", 2 any
// other message, 3 boxes missing.
[[maybe_unused]] int load_within(const std::string& path, std::size_t room, int boxes) {
  const pid_t child = fork();
  if (child == 0) {
    const std::size_t most = address_space_now() + room;
    const rlimit limit{most, most};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(4);
    const std::string message = load_message(path);
    if (message == "Can't allocate memory...") _exit(1);
    if (!message.empty()) _exit(2);
    int count = 0;
    for (const quad_container_t* box = container_first->next.get(); box; box = box->next.get()) {
      ++count;
    }
    _exit(count == boxes ? 0 : 3);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The file is read a piece at a time into the box list: the load holds about what the list and
// its index need (616 + 72 bytes a box, for a file of 601 bytes a box), not the whole file beside
// them, and memory that runs out anywhere in it ends with the game's message, never a crash.
TEST(LevelFileKinds, ALevelLoadsInLittleMoreThanItsListAndSaysWhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
  testing::temp_dir dir;
  const int boxes = 200000;
  const std::string bytes = level_of_boxes(boxes);
  testing::write_file("boxes.lvl", bytes);
  EXPECT_EQ(load_within("boxes.lvl", bytes.size() * 13 / 10, boxes), 0)
      << "1: out of memory within 1.3 times the file's size";
  EXPECT_EQ(load_within("boxes.lvl", bytes.size() / 2, boxes), 1)
      << "the load must end with \"Can't allocate memory...\"";
#endif
}

}  // namespace
}  // namespace veltrask
