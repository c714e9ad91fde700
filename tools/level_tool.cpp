// veltrask3d-level: makes, shows and checks the game's level files, textures and score tables.
// Every level file goes through the game's own reader and writer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "error.h"
#include "level_check.h"
#include "level_file.h"
#include "level_picture.h"
#include "level_play.h"
#include "level_source.h"
#include "score_table.h"
#include "texture.h"
#include "texture_image.h"

namespace veltrask::tool {
namespace {

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_error = 1;     // bad input: a file missing, broken or unwritable
constexpr int status_usage = 2;     // a command line the tool does not understand
constexpr int status_warnings = 3;  // `check`: the level loads, but has warnings

constexpr const char* program = "veltrask3d-level";

// Goes to standard output when help is asked for, but to standard error with status 2 when the
// command is missing or unknown.
constexpr const char* overview =
    "usage: veltrask3d-level COMMAND ARGUMENTS\n"
    "Makes, shows and checks Veltrask3D level files.\n"
    "\n"
    "commands:\n"
    "  build SOURCE.toml -o LEVEL.lvl    compile a TOML level description into a level file\n"
    "  dump LEVEL.lvl [-o SOURCE.toml]   print the TOML description of a level file\n"
    "  check LEVEL.lvl                   report what an author needs to know about a level\n"
    "  render LEVEL.lvl -o PICTURE.png   draw a side view and a top view of a level\n"
    "  texture IMAGE -o TEXTURE.rgb      turn a PNG or JPEG into a 256 x 256 raw RGB texture\n"
    "  scores TABLE.hgh                  print a ten-best table\n"
    "  play [LEVEL] [--speed S]          play a shipped level, a level file or the tunnel\n"
    "  levels                            list the shipped levels and your best scores\n"
    "\n"
    "'veltrask3d-level COMMAND --help' tells more about each.\n";

// Both pointers refer to string literals, so the text that `help_of` hands out stays valid for the
// whole run.
struct command_help {
  const char* name;
  const char* text;
};

// This table also decides which commands `run` accepts after `play` and `levels`. A new entry
// needs its own branch in `run` too, since a listed command without one falls through to `scores`.
constexpr command_help helps[] = {
    {"build",
     "usage: veltrask3d-level build SOURCE.toml -o LEVEL.lvl\n"
     "Compiles a level description into the game's binary level file.\n"
     "\n"
     "  start = [0, 0, 0]           optional; stored, but every flight starts at the origin\n"
     "  [course]                    where the flight may go\n"
     "  x = [-20, 20]               across, in scene units\n"
     "  height = [-30, 30]          leaving this height crashes\n"
     "  distance = [0, 900]         ahead of the start; passing the far end wins\n"
     "  color = \"#203040\"           or three numbers from 0 to 1\n"
     "  [[box]]                     an obstacle; as many as you like, in order\n"
     "  x = [-20, 20]\n"
     "  height = [-30, -5]\n"
     "  distance = [100, 130]\n"
     "  color = \"#c03020\"           or texture = \"stone.rgb\" (15 bytes at most, a file\n"
     "                              beside the level: the game is started in that folder)\n"
     "\n"
     "The tool makes the six faces (forward is negative scene z) and the collision bounds from\n"
     "the same ranges. A box with 'header' is in the raw form that 'dump' prints for anything\n"
     "else: header byte, bounds, corners, per-corner colors, texture or texture_field, and with\n"
     "both header bits a [box.first] table; a course with 'bounds' is raw too. Where a number\n"
     "goes, \"0x\" and 8 hex digits give a float's exact bits.\n"},
    {"dump",
     "usage: veltrask3d-level dump LEVEL.lvl [-o SOURCE.toml]\n"
     "Prints the TOML description of a level file, read as the game reads it: plain boxes in the\n"
     "simple form, anything else in the raw form. 'build' of the output gives the same bytes.\n"},
    {"check",
     "usage: veltrask3d-level check LEVEL.lvl [--speed S] [--textures DIR]\n"
     "Loads the level as the game does and reports: the game's own error for a broken file;\n"
     "warnings for boxes outside the course, texture files missing or not 196,608 bytes, a start\n"
     "inside a box or outside the course, boxes no flight can reach, and a level no flight can\n"
     "win; and one winning flight, as the ticks in which to hold space.\n"
     "\n"
     "  --speed S       the starting speed of the flights examined (default 2)\n"
     "  --textures DIR  where the texture files are (default: the level's folder)\n"
     "\n"
     "Exit status: 0 no warnings, 3 warnings, 1 the game cannot load the file.\n"},
    {"render",
     "usage: veltrask3d-level render LEVEL.lvl -o PICTURE.png [--textures DIR]\n"
     "Draws a side view (height over distance) over a top view (x over distance): the course\n"
     "bounds, the start, the far end, a distance scale and every box in its colour, a textured\n"
     "box in its texture's mean colour.\n"
     "\n"
     "  --textures DIR  where the texture files are (default: the level's folder)\n"},
    {"texture",
     "usage: veltrask3d-level texture IMAGE -o TEXTURE.rgb\n"
     "Scales a PNG or JPEG to 256 x 256 and writes it as the game's raw texture: 196,608 bytes\n"
     "of red, green and blue, the picture's top row first.\n"},
    {"scores",
     "usage: veltrask3d-level scores TABLE.hgh\n"
     "Prints rank, name and score of a ten-best table as the game reads it, and says what is\n"
     "wrong with a short or damaged file (exit status 1 then).\n"},
};

// A null result is how `run` recognises an unknown command.
const char* help_of(const std::string& command) {
  for (const command_help& help : helps) {
    if (command == help.name) return help.text;
  }
  return nullptr;
}

// Kept apart from `fatal_error` so that `run` can answer a wrong command line with the command's
// help and status 2 instead of status 1.
struct usage_error {
  std::string message;
};

// The command line of one command: one input file and the options it allows.
struct arguments {
  // Empty means not given yet, which is how a second file name is noticed.
  std::string input;
  // Empty is allowed for `dump` only, which then prints to standard output.
  std::string output;
  // Empty selects the level's own folder, see `texture_folder`.
  std::string textures;
  float speed = 2.0F;
  bool help = false;
};

// The flags say which options the command has. An option whose flag is off fails its own branch
// and ends as "unknown option", as `-o` does for `scores`.
arguments parse_arguments(const std::vector<std::string>& words, bool wants_output,
                          bool output_optional, bool wants_check_options) {
  arguments parsed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Takes the next word and moves `i` onto it, so the loop does not read it again as an option
    // or a file. The word is taken even when it starts with a dash: `--speed -1` is refused as not
    // positive, not as an unknown option. `word` still refers to the option itself, so the message
    // names that.
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= words.size()) throw usage_error{word + " needs a value"};
      return words[++i];
    };
    if (word == "--help" || word == "-h") {
      parsed.help = true;
    } else if (word == "-o" && wants_output) {
      parsed.output = value();
    } else if (word == "--textures" && wants_check_options) {
      parsed.textures = value();
    } else if (word == "--speed" && wants_check_options) {
      const std::string& text = value();
      char* end = nullptr;
      parsed.speed = std::strtof(text.c_str(), &end);
      // Refuses text with no number, trailing characters as in "2x", zero and negatives. Writing
      // the test as `!(speed > 0)` also catches NaN, for which every comparison is false, and
      // `isfinite` stops "inf" and overflows such as "1e99".
      if (end == text.c_str() || *end != '\0' || !(parsed.speed > 0) ||
          !std::isfinite(parsed.speed)) {
        throw usage_error{"--speed needs a positive number, not '" + text + "'"};
      }
    } else if (word.size() > 1 && word[0] == '-') {
      throw usage_error{"unknown option " + word};
    } else if (parsed.input.empty()) {
      parsed.input = word;
    } else {
      throw usage_error{"one input file only; '" + word + "' is one too many"};
    }
  }
  // Help is honoured before the checks for missing files, so `build --help` needs no other words.
  // An unknown option beside it has already thrown by now.
  if (parsed.help) return parsed;
  if (parsed.input.empty()) throw usage_error{"no input file"};
  if (wants_output && !output_optional && parsed.output.empty()) {
    throw usage_error{"no output file: -o FILE"};
  }
  return parsed;
}

// Texture names are relative to the folder the game starts in, which for a shipped level, and
// by default here, is the level's own folder.
std::string texture_folder(const arguments& args) {
  if (!args.textures.empty()) return args.textures;
  const std::filesystem::path folder = std::filesystem::path(args.input).parent_path();
  // A bare "a.lvl" has an empty parent path, which becomes "."; "levels/a.lvl" gives "levels".
  return folder.empty() ? "." : folder.string();
}

// The game's loader reports without naming the file; the tool names it.
stored_level load(const std::string& path) {
  try {
    return read_stored_level(path);
  } catch (const fatal_error& fault) {
    // A message that already begins with the path is passed on unchanged, so the file is not named
    // twice.
    if (fault.message.rfind(path + ":", 0) == 0) throw;
    error(path + ": " + fault.message);
  }
}

// The source is parsed and the level encoded in full before the output is touched, so a fault in
// the source leaves an existing level file as it was.
int build(const arguments& args) {
  const stored_level level = parse_level_source(args.input);
  write_whole_file(args.output, level_file_bytes(level));
  return status_ok;
}

int dump(const arguments& args) {
  // The whole text is made before any of it is printed, so a level that cannot be loaded produces
  // no partial description.
  const std::string text = level_source_text(load(args.input), args.input);
  if (args.output.empty()) {
    std::cout << text;
  } else {
    write_whole_file(args.output, text);
  }
  return status_ok;
}

// Warnings are part of the report and go to standard output with the notes; only the status sets
// them apart. A file that cannot be loaded never gets this far, because `load` throws and `run`
// returns status 1.
int check(const arguments& args) {
  const stored_level level = load(args.input);
  const check_report report = check_level(level, {args.speed, texture_folder(args)});
  for (const std::string& note : report.notes) std::cout << args.input << ": " << note << "\n";
  for (const std::string& warning : report.warnings) {
    std::cout << args.input << ": warning: " << warning << "\n";
  }
  if (report.warnings.empty()) std::cout << args.input << ": no warnings\n";
  return report.warnings.empty() ? status_ok : status_warnings;
}

int render(const arguments& args) {
  const stored_level level = load(args.input);
  const std::string folder = texture_folder(args);
  // Must end up with one colour per record in the same order, since `draw_level` pairs them by
  // index.
  std::vector<rgb_colour> colours;
  for (std::size_t i = 0; i < level.records.size(); ++i) {
    const stored_record& record = level.records[i];
    // Pushed before the texture is looked at, so an untextured box keeps its place in the list and
    // a textured one has a colour to fall back on.
    colours.push_back(mean_corner_colour(record.box));
    if (!record.textured()) continue;
    const std::string path = (std::filesystem::path(folder) / record.texture_name()).string();
    try {
      const std::vector<unsigned char> texels = read_texture_file(path, 256, 256);
      unsigned long sum[3] = {0, 0, 0};
      // The bytes run red, green, blue, so `k % 3` picks the channel. A channel of 65,536 texels
      // sums to at most 16,711,680, which fits even a 32-bit `unsigned long`.
      for (std::size_t k = 0; k < texels.size(); ++k) sum[k % 3] += texels[k];
      const std::size_t count = texels.size() / 3;
      // Adding half the count rounds to the nearest value instead of down. With 65,536 texels a
      // sum of 6,586,368 is a mean of 100.5; adding 32,768 makes it 6,619,136, which divides to
      // 101.
      colours.back() = {static_cast<unsigned char>((sum[0] + count / 2) / count),
                        static_cast<unsigned char>((sum[1] + count / 2) / count),
                        static_cast<unsigned char>((sum[2] + count / 2) / count)};
    } catch (const fatal_error&) {
      std::cerr << program << ": " << args.input << ": box " << i + 1 << ": texture " << path
                << " cannot be read; drawn in its corner colours\n";
    }
  }
  const std::string title = std::filesystem::path(args.input).filename().string();
  write_png(args.output, draw_level(level, colours, title));
  return status_ok;
}

int texture(const arguments& args) {
  const std::vector<unsigned char> texels = texture_from_image(args.input);
  // Building the string from iterators keeps zero bytes, which are ordinary dark texel values
  // here.
  write_whole_file(args.output, std::string(texels.begin(), texels.end()));
  return status_ok;
}

int scores(const arguments& args) {
  // A damaged table is signalled by a false result, so status 1 can be returned without an
  // exception.
  return print_score_table(args.input, std::cout) ? status_ok : status_error;
}

// Picks the command and turns every outcome into an exit status. Words are parsed first and the
// command runs afterwards, so a usage mistake is reported before any file is opened.
int run(const std::vector<std::string>& words) {
  if (words.empty()) {
    std::cerr << overview;
    return status_usage;
  }
  const std::string& command = words[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << overview;
    return status_ok;
  }
  if (command == "--version") {
    std::cout << program << " " << VELTRASK_VERSION << "\n";
    return status_ok;
  }
  const std::vector<std::string> after(words.begin() + 1, words.end());
  // `play` and `levels` parse their own words and have no entry in `helps`, so they must be
  // handled before the lookup below, which would call them unknown.
  if (command == "play") return play_command(after);
  if (command == "levels") return levels_command(after);
  const char* help = help_of(command);
  if (help == nullptr) {
    std::cerr << program << ": unknown command '" << command << "'\n\n" << overview;
    return status_usage;
  }

  const std::vector<std::string> rest(words.begin() + 1, words.end());
  arguments args;
  try {
    // `build`, `dump`, `render` and `texture` take `-o`; of these only `dump` can do without it.
    const bool output = command != "check" && command != "scores";
    args =
        parse_arguments(rest, output, command == "dump", command == "check" || command == "render");
  } catch (const usage_error& fault) {
    std::cerr << program << " " << command << ": " << fault.message << "\n\n" << help;
    return status_usage;
  }
  if (args.help) {
    std::cout << help;
    return status_ok;
  }

  try {
    if (command == "build") return build(args);
    if (command == "dump") return dump(args);
    if (command == "check") return check(args);
    if (command == "render") return render(args);
    if (command == "texture") return texture(args);
    // Only `scores` can be left here, because `help_of` has already turned away names outside the
    // table.
    return scores(args);
  } catch (const fatal_error& fault) {
    // Flushing first keeps results already printed ahead of the error when both streams go to the
    // same terminal or file.
    std::cout.flush();
    std::cerr << program << ": " << fault.message << "\n";
    return status_error;
  } catch (const std::exception& fault) {
    std::cout.flush();
    std::cerr << program << ": " << args.input << ": " << fault.what() << "\n";
    return status_error;
  }
}

}  // namespace
}  // namespace veltrask::tool

int main(int argc, char** argv) {
  // Drops the program's own name, so `words[0]` in `run` is the command.
  return veltrask::tool::run(std::vector<std::string>(argv + 1, argv + argc));
}
