// The high-score table read, extended and written back, from a table file of any bytes. Input:
//   byte 0        bit 0 set: a table file exists, holding the bytes from byte 25 on
//   bytes 1-4     the new score, a little-endian float
//   bytes 5-24    the player's name (cut to 19 characters, as the command line does)
// The written table must be the old one (missing records empty, extra bytes dropped) with at
// most the player's record put in at its rank.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/error.h"
#include "core/highscore.h"
#include "core/main.h"
#include "format/byte_order.h"
#include "shell/shell.h"

namespace {

constexpr std::size_t prefix_size = 25;
std::string table_path;  // the table file each input is written to
std::string work_dir;    // removed with everything in it when the fuzzer ends

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

float record_score(const std::string& table, std::size_t record) {
  return veltrask::get_float_le(reinterpret_cast<const unsigned char*>(table.data()) +
                                record * veltrask::highscore_record_size +
                                veltrask::highscore_name_size);
}

std::string record(const std::string& table, std::size_t index) {
  return table.substr(index * veltrask::highscore_record_size, veltrask::highscore_record_size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  // In memory where there is a tmpfs: every table write is flushed to disk, which on a disk
  // would cost milliseconds an input.
  std::string dir = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  dir += "/veltrask-fuzz-table-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) std::abort();
  work_dir = dir;
  std::atexit([] { std::filesystem::remove_all(work_dir); });
  veltrask::level_file_name = dir + "/fuzz.lvl";
  table_path = veltrask::highscore_file_name(veltrask::level_file_name);
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrask;
  if (size < prefix_size) return 0;
  const bool table_exists = (data[0] & 1U) != 0;
  const float new_score = get_float_le(data + 1);
  // As the command line sets it: at most 19 characters, zero-filled behind them.
  const auto* name = reinterpret_cast<const char*>(data + 5);
  std::memset(highscorer, 0, sizeof highscorer);
  std::memcpy(highscorer, name, strnlen(name, sizeof highscorer - 1));
  const std::string old_file(reinterpret_cast<const char*>(data) + prefix_size, size - prefix_size);

  std::filesystem::remove(table_path);
  if (table_exists) {
    std::ofstream out(table_path, std::ios::binary);
    out.write(old_file.data(), static_cast<std::streamsize>(old_file.size()));
  }
  bool entered = false;
  try {
    reset_score_record();
    record_score(new_score);
    entered = finish_table_write() == entry_result::entered;
  } catch (const fatal_error&) {
    std::abort();  // the table folder is writable: nothing may fail
  }

  const std::string written = read_all(table_path);
  if (written.size() != highscore_file_size) std::abort();
  std::string player;
  player.append(highscorer, highscore_name_size);
  put_float_le(player, new_score);

  if (!table_exists) {
    // A new table: the player, then nine fillers.
    std::string filler(highscore_filler_name);
    filler.resize(highscore_name_size, '\0');
    put_float_le(filler, 0.0F);
    if (record(written, 0) != player || !entered) std::abort();
    for (std::size_t i = 1; i < highscore_entries; ++i) {
      if (record(written, i) != filler) std::abort();
    }
    return 0;
  }

  // The old table as the game sees it: the first 240 bytes, zero-filled when shorter.
  std::string old_table = old_file.substr(0, highscore_file_size);
  old_table.resize(highscore_file_size, '\0');
  std::size_t rank = 0;
  while (rank < highscore_entries && record(written, rank) == record(old_table, rank)) ++rank;
  if (rank == highscore_entries) {
    // Unchanged: the score beats no record.
    for (std::size_t i = 0; i < highscore_entries; ++i) {
      if (new_score > record_score(old_table, i)) std::abort();
    }
    if (entered) std::abort();
    return 0;
  }
  // Put in at `rank`: in front of the first record it beats, the rest moved down by one.
  if (record(written, rank) != player || !entered) std::abort();
  if (!(new_score > record_score(old_table, rank))) std::abort();
  for (std::size_t i = 0; i < rank; ++i) {
    if (new_score > record_score(old_table, i)) std::abort();
  }
  for (std::size_t i = rank + 1; i < highscore_entries; ++i) {
    if (record(written, i) != record(old_table, i - 1)) std::abort();
  }
  return 0;
}
