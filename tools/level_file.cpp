#include "level_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "error.h"
#include "level_format.h"
#include "loadlevel.h"
#include "parseheader.h"

namespace veltrask::tool {

std::vector<std::string> loaded_texture_names;

namespace {

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

file_ptr open_for_reading(const std::string& path) {
  file_ptr file(std::fopen(path.c_str(), "rb"));
  if (!file) error("Error reading file.");
  return file;
}

long position(std::FILE* file) {
  return std::ftell(file);
}

}  // namespace

bool stored_record::textured() const {
  return (header & QUAD_TXTR) != 0;
}

std::string stored_record::texture_name() const {
  return name_field.substr(0, name_field.find('\0'));
}

quiet_stdout::quiet_stdout() {
  std::fflush(stdout);
  saved_ = dup(STDOUT_FILENO);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    close(null);
  }
}

quiet_stdout::~quiet_stdout() {
  std::fflush(stdout);
  if (saved_ >= 0) {
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
}

stored_level read_stored_level(const std::string& path) {
  stored_level stored;
  {
    const quiet_stdout quiet;
    loaded_texture_names.clear();
    random_level = 0;
    level_file_name = path;
    loadlevel();
  }

  // The file loaded; now the same readers once more, one record at a time. A record spans from
  // one call of parseheader to the next: its header byte first, then the bodies its bits
  // announce (with both bits the colour body comes first), then the name field to its end.
  const std::string bytes = read_whole_file(path);
  const quiet_stdout quiet;
  const file_ptr fr = open_for_reading(path);
  check_header(fr.get());
  read_vertex(stored.start, fr.get());
  read_quad(&stored.course, fr.get());
  quad_container_t head{};
  for (;;) {
    const long begin = position(fr.get());
    if (parseheader(fr.get(), &head) == 0) break;
    const long end = position(fr.get());
    stored_record record;
    record.header = static_cast<unsigned char>(bytes[static_cast<std::size_t>(begin)]);
    record.box = *head.next;
    head.next.reset();
    const bool colour = (record.header & QUAD_COLOR) != 0;
    if (record.textured()) {
      if (colour) {
        const file_ptr again = open_for_reading(path);
        std::fseek(again.get(), begin + 1, SEEK_SET);
        read_quad(&record.colour_box, again.get());
      }
      const std::size_t name_at =
          static_cast<std::size_t>(begin) + 1 + (colour ? 2 : 1) * box_body_size;
      record.name_field = bytes.substr(name_at, static_cast<std::size_t>(end) - name_at);
    }
    stored.records.push_back(std::move(record));
  }
  return stored;
}

std::string level_file_bytes(const stored_level& level) {
  std::string out;
  put_level_header(out, level.start);
  put_box_body(out, level.course);
  for (const stored_record& record : level.records) {
    put_box_record(out, record.header, record.box, record.name_field, &record.colour_box);
    // A name field cut short by the end of the file stays short.
    if (record.textured() && record.name_field.size() < texture_name_size) {
      out.resize(out.size() - (texture_name_size - record.name_field.size()));
    }
  }
  return out;
}

std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) error(path + ": cannot open: " + std::strerror(errno));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) error(path + ": cannot read");
  return bytes;
}

}  // namespace veltrask::tool
