/*
 * Gives a test its own working folder, and reads and writes whole files. The working folder
 * belongs to the whole process, so relative paths everywhere follow it.
 */
#include "temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veltrask::testing {

temp_dir::temp_dir() : previous_(std::filesystem::current_path()) {
  std::string pattern = (std::filesystem::temp_directory_path() / "veltrask-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so path_ is taken from the buffer only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  std::filesystem::current_path(path_);
}

temp_dir::~temp_dir() {
  std::error_code ignored;
  // Leaves the folder before removing it; errors go into `ignored` because a destructor must not
  // throw.
  std::filesystem::current_path(previous_, ignored);
  // A folder whose owner lacks write or search permission could not be emptied.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace veltrask::testing
