#include "core/command_line.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error.h"
#include "core/main.h"

namespace veltrask {

namespace {

// The speed as "%f" reads it: a leading number counts, whatever follows it; text that does not
// begin with a number leaves the speed as it was (2.0 at start).
void parse_speed(const char* text) {
  float parsed = 0.0F;
  if (std::sscanf(text, "%f", &parsed) != 1) return;
  if (!std::isfinite(parsed)) {
    error("The speed must be a finite number, not \"" + std::string(text) + "\".");
  }
  _pwr_ = parsed;
}

// Copies the name, cut to 19 characters so that it always ends with a NUL within its 20 bytes.
void set_player_name(const char* name) {
  std::memset(highscorer, 0, sizeof highscorer);
  std::string(name).copy(highscorer, sizeof highscorer - 1);
}

}  // namespace

void parse_command_line(int argc, const char* const* argv) {
  if (argc != 4 && argc != 3) {
    error(std::string("Bad number of arguments. Syntax : veltrask3d speed name "
                      "[level_file_name].\n If level_file_name is not given, veltrask3d will "
                      "generate a random level.\n\n[i] ") +
          web_address + "\n");
  }
  random_level = argc == 3 ? 1 : 0;
  parse_speed(argv[1]);
  set_player_name(argv[2]);
  level_file_name = random_level != 0 ? "random generated" : argv[3];
}

}  // namespace veltrask
