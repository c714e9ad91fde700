#include "tool_run.h"

#include <sys/wait.h>

#include <cstdlib>

#include "temp_dir.h"

namespace veltrask::testing {

namespace {

std::string quoted(const std::string& word) {
  std::string text = "'";
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

tool_result run_tool(const std::vector<std::string>& args, const tool_setup& setup) {
  std::string command = setup.prefix + quoted(VELTRASK_LEVEL_TOOL);
  for (const std::string& arg : args) command += " " + quoted(arg);
  command += " >tool.out 2>tool.err <" + quoted(setup.input);
  const int raw = std::system(command.c_str());
  tool_result result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_file("tool.out");
  result.err = read_file("tool.err");
  return result;
}

std::string built_levels() {
  return VELTRASK_BUILT_LEVELS;
}

}  // namespace veltrask::testing
