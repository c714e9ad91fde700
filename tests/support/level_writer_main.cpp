/*
 * Looks up a named kind, makes its bytes and writes them out, with the outcome as exit status.
 */
#include "level_writer_main.h"

#include <cstdio>
#include <fstream>

namespace veltrask::testing {

int write_named_level(const char* program, const level_kinds& kinds, int argc,
                      const char* const* argv) {
  // A wrong argument count counts as an unknown kind, so both end in the usage message.
  const auto kind = argc == 3 ? kinds.find(argv[1]) : kinds.end();
  if (kind == kinds.end()) {
    std::fprintf(stderr, "usage: %s KIND PATH, KIND one of:", program);
    for (const auto& [name, make] : kinds) std::fprintf(stderr, " %s", name.c_str());
    std::fprintf(stderr, "\n");
    return 2;
  }
  const std::string bytes = kind->second();
  std::ofstream out(argv[2], std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Tested after close(), which flushes, so a failed open, write or flush all show here.
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", program, argv[2]);
    return 1;
  }
  return 0;
}

}  // namespace veltrask::testing
