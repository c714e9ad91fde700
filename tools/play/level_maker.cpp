/*
 * Decides whether a shipped level's file is there and, when it is not, runs the program named in
 * the environment to build it, waiting until that program ends. Nothing is remembered between
 * calls: the file, the variable and the list are looked up each time.
 */
#include "play/level_maker.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/install_paths.h"
#include "format/file_io.h"

// POSIX leaves this declaration to the program; the maker is started with this process's
// environment.
extern char** environ;

namespace veltrask::tool {

namespace fs = std::filesystem;

namespace {

// The program named in the environment, if any.
const char* level_maker() {
  const char* maker = std::getenv(level_maker_variable);
  return maker != nullptr && *maker != '\0' ? maker : nullptr;
}

// Whether `name` is a line's first field in levels.tsv: only a listed level is ever built.
bool listed(const std::string& name) {
  constexpr std::size_t list_limit = 1 << 20;
  const std::optional<std::string> text =
      read_regular_file((data_folder() / "levels.tsv").string(), list_limit, true);
  if (!text) return false;
  std::istringstream lines(*text);
  for (std::string line; std::getline(lines, line);) {
    // Without a tab, find gives npos and the whole line counts as the name.
    if (line.substr(0, line.find('\t')) == name) return true;
  }
  return false;
}

bool built(const std::string& name) {
  std::error_code failure;
  return fs::is_regular_file(data_folder() / "levels" / (name + ".lvl"), failure);
}

}  // namespace

bool make_missing_level(const std::string& name) {
  // An empty name gives false, and a level already there gives true without starting anything.
  if (name.empty() || built(name)) return !name.empty();
  const char* maker = level_maker();
  if (maker == nullptr || !listed(name)) return false;
  // Copies, since argv takes pointers to writable characters; they must live until the spawn
  // returns.
  std::string program = maker;
  std::string argument = name;
  std::vector<char*> argv = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, maker, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    // A signal may interrupt the wait, which is then taken up again.
    if (errno != EINTR) return false;
  }
  // The file decides, not the maker's exit status.
  return built(name);
}

// Starts nothing, so true for a missing level means only that a build can be tried.
bool level_available(const std::string& name) {
  return built(name) || (level_maker() != nullptr && listed(name));
}

}  // namespace veltrask::tool
