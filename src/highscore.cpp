#include "highscore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "byte_order.h"
#include "error.h"
#include "file_io.h"
#include "main.h"

namespace veltrask {

namespace {

highscore_entry make_entry(const char* name, float entry_score) {
  highscore_entry entry{};
  // At most 20 bytes of the name, zero-filled behind it.
  const std::string_view text(name, strnlen(name, highscore_name_size));
  text.copy(entry.name.data(), highscore_name_size);
  entry.score = entry_score;
  return entry;
}

// Reads a whole table; an absent file gives false. A table that is there but cannot be read is
// not replaced by a new one.
bool read_highscore_file(const std::string& path, highscore_table& table) {
  const file_ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    if (errno == ENOENT) return false;
    error("Can't read highscore file " + path + "! The table is left as it is.");
  }
  unsigned char bytes[highscore_file_size] = {};
  const std::size_t size = std::fread(bytes, 1, sizeof bytes, file.get());
  table = parse_highscore_table(bytes, size);
  return true;
}

// Writes the table to a new file in the same folder, then renames it over the old one, so that
// a failed write leaves the old table whole.
void replace_highscore_file(const std::string& path, const highscore_table& table) {
  std::string temp_path = path + ".XXXXXX";
  const int fd = mkstemp(temp_path.data());
  if (fd < 0) error("Can't open highscore file for writing!");
  // mkstemp creates the file private; a table is as readable as any file the player makes.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    std::remove(temp_path.c_str());
    error("Can't open highscore file for writing!");
  }
  const std::string bytes = serialize_highscore_table(table);
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temp_path.c_str(), path.c_str()) != 0) {
    std::remove(temp_path.c_str());
    error("Can't write highscore file " + path + "! The old table is unchanged.");
  }
}

}  // namespace

std::string highscore_file_name(const std::string& level_path) {
  // Only the last path component names the table; the folders stay as they are.
  const std::size_t slash = level_path.rfind('/');
  const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
  std::size_t first = level_path.find_first_not_of('.', base);
  if (first == std::string::npos) first = level_path.size();
  std::size_t last = level_path.find('.', first);
  if (last == std::string::npos) last = level_path.size();
  return level_path.substr(0, base) + level_path.substr(first, last - first) + ".hgh";
}

highscore_table parse_highscore_table(const unsigned char* bytes, std::size_t size) {
  unsigned char whole[highscore_file_size] = {};
  std::memcpy(whole, bytes, size < highscore_file_size ? size : highscore_file_size);
  highscore_table table{};
  for (std::size_t i = 0; i < highscore_entries; ++i) {
    const unsigned char* record = whole + i * highscore_record_size;
    std::memcpy(table[i].name.data(), record, highscore_name_size);
    table[i].score = get_float_le(record + highscore_name_size);
  }
  return table;
}

std::string serialize_highscore_table(const highscore_table& table) {
  std::string bytes;
  bytes.reserve(highscore_file_size);
  for (const highscore_entry& entry : table) {
    bytes.append(entry.name.data(), highscore_name_size);
    put_float_le(bytes, entry.score);
  }
  return bytes;
}

highscore_table new_highscore_table(const char* name, float new_score) {
  highscore_table table{};
  table[0] = make_entry(name, new_score);
  for (std::size_t i = 1; i < highscore_entries; ++i) {
    table[i] = make_entry(highscore_filler_name, 0.0F);
  }
  return table;
}

bool insert_highscore(highscore_table& table, const char* name, float new_score) {
  for (std::size_t i = 0; i < highscore_entries; ++i) {
    if (new_score > table[i].score) {
      for (std::size_t j = highscore_entries - 1; j > i; --j) table[j] = table[j - 1];
      table[i] = make_entry(name, new_score);
      return true;
    }
  }
  return false;
}

void writehighscore(float new_score) {
  std::printf("[D] writehighscore called\n");
  const std::string path = highscore_file_name(level_file_name);
  std::printf("[D] strtok() and strcat() worked, level_highscore_filename = %s\n", path.c_str());

  highscore_table table{};
  if (!read_highscore_file(path, table)) {
    std::printf("[D] No highscore file found, writing my own.\n");
    replace_highscore_file(path, new_highscore_table(highscorer, new_score));
    std::printf("[D] File created successfully\n");
    std::printf("[D] Wrote the current highscore data\n");
    ghigh = 1;
    std::printf("[D] I'm done.\n");
  } else {
    if (insert_highscore(table, highscorer, new_score)) ghigh = 1;
    replace_highscore_file(path, table);
  }
  std::printf("[D] writehighscore finished. Probably without errors.\n");
}

}  // namespace veltrask
