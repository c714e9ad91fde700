// Running the level tool from a test, as an author runs it, and the shipped levels' files.
#pragma once

#include <string>
#include <vector>

namespace veltrask::testing {

struct tool_result {
  int status = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// How to start the tool: what its standard input is, and shell words before it (a `ulimit`, a
// `timeout`).
struct tool_setup {
  std::string input = "/dev/null";
  std::string prefix;
};

// An address-sanitized build reserves terabytes of address space as it starts, so it cannot run
// under a limit on virtual memory (`ulimit -v`): the tests of the tool's memory bounds are the
// other builds'.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool limits_address_space = false;
#else
inline constexpr bool limits_address_space = true;
#endif

// Runs veltrask3d-level with `args` in the current folder.
tool_result run_tool(const std::vector<std::string>& args, const tool_setup& setup = {});

// The folder of the built shipped levels and their textures.
std::string built_levels();

// The shipped levels' names, without the .lvl extension, as levels/CMakeLists.txt lists them.
inline const std::vector<std::string> shipped_levels = {VELTRASK_SHIPPED_LEVELS};

}  // namespace veltrask::testing
