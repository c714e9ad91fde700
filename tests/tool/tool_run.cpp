/*
 * Builds one shell command line, runs it to its end and returns the exit status with both output
 * streams, which pass through two files in the current folder that are removed once read.
 */
#include "tool_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "temp_dir.h"

namespace veltrask::testing {

namespace {

std::string quoted(const std::string& word) {
  std::string text = "'";
  // A quote in the word closes the quoting, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (const char c : word) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return text + "'";
}

}  // namespace

tool_result run_tool(const std::vector<std::string>& args, const tool_setup& setup) {
  // The prefix stays unquoted so that the shell reads it as words; it must bring its own trailing
  // space or separator.
  std::string command = setup.prefix + quoted(VELTRASK_LEVEL_TOOL);
  for (const std::string& arg : args) command.append(" ").append(quoted(arg));
  // Named for this process: tests that share a folder may run at the same time.
  const std::string out = "tool." + std::to_string(getpid()) + ".out";
  const std::string err = "tool." + std::to_string(getpid()) + ".err";
  command += " >" + out + " 2>" + err + " <" + quoted(setup.input);
  const int raw = std::system(command.c_str());
  tool_result result;
  // -1 stands for a shell that could not be started or was ended by a signal.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = read_file(out);
  result.err = read_file(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

std::string built_levels() {
  return VELTRASK_BUILT_LEVELS;
}

}  // namespace veltrask::testing
