// Level files of any bytes, read as start-up reads them: each must load, or end through `error`
// with one of the reader's messages.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "error.h"
#include "level_format.h"
#include "loadlevel.h"
#include "main.h"

namespace {

std::string level_path;  // the file each input is written to
std::string work_dir;    // removed with everything in it when the fuzzer ends

bool known_message(const std::string& message) {
  static const std::string messages[] = {
      "Error reading file.",
      std::string("Not a valid level file. Your install may be corrupted. Visit ") +
          veltrask::web_address + " and contact me for more information.",
      "Error reading file (read_vertex failed)",
      "Error reading file (read_rectangle failed)",
      "Error reading file (read_quad_info failed)",
      "Error reading file (parseheader failed)",
  };
  for (const std::string& known : messages) {
    if (message == known) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char dir[] = "/tmp/veltrask-fuzz-level-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::abort();
  work_dir = dir;
  std::atexit([] { std::filesystem::remove_all(work_dir); });
  level_path = std::string(dir) + "/fuzz.lvl";
  // The reader's trace lines are not wanted; libFuzzer reports on standard error.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrask;
  std::FILE* file = std::fopen(level_path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  random_level = 0;
  level_file_name = level_path;
  try {
    loadlevel();
    // Every record takes at least its header byte after the course box.
    const std::size_t records_at_most =
        size - (level_signature_size + level_start_size + box_body_size);
    std::size_t records = 0;
    for (const quad_container_t* box = container_first->next.get(); box; box = box->next.get()) {
      ++records;
    }
    if (records > records_at_most) std::abort();
  } catch (const fatal_error& failure) {
    if (!known_message(failure.message)) std::abort();
  }
  container_first.reset();
  level.reset();
  return 0;
}
