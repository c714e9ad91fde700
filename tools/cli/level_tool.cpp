// veltrask3d-level: makes, shows and checks the game's level files, textures and score tables.
// Every level file goes through the game's own reader and writer. The command line follows the
// usual habits: "-" is standard input or output, -o FILE, -oFILE and --output=FILE, --help,
// help COMMAND and --version; errors go to standard error and success is silent unless the
// command's purpose is to print.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/world_board.h"
#include "check/level_check.h"
#include "cli/check_words.h"
#include "cli/help_text.h"
#include "cli/practice_speed.h"
#include "cli/score_table.h"
#include "cli/search_time.h"
#include "common/file_kind.h"
#include "common/level_names.h"
#include "common/number_text.h"
#include "common/printable_text.h"
#include "common/tool_files.h"
#include "core/error.h"
#include "format/byte_order.h"
#include "format/level_cut.h"
#include "picture/level_picture.h"
#include "picture/texture_image.h"
#include "play/level_play.h"
#include "play/level_replay.h"
#include "source/level_file.h"
#include "source/level_source.h"
#include "source/source_lines.h"

namespace veltrask::tool {
namespace {

// Exit statuses.
constexpr int status_ok = 0;
constexpr int status_error = 1;     // bad input: a file missing, broken or unwritable
constexpr int status_usage = 2;     // a command line the tool does not understand
constexpr int status_warnings = 3;  // `check`: the level loads, but has warnings

constexpr const char* program = "veltrask3d-level";

// What the options of every command fill in.
struct arguments {
  std::string input;
  std::string output;
  std::string textures;
  std::string source;  // `check`: the description the level was built from
  float speed = 2.0F;
  bool speed_given = false;      // --speed was on the command line
  bool flight = false;           // `render`: draw check's winning flight
  bool plan = false;             // `check`: print the winning plan alone
  std::string game_speed = "2";  // `play`: the speed as the game reads it
  std::string name;              // `play`, `levels`: the player (default the login name)
  bool trace = false;            // `play`, `replay`, `watch`: the game's trace lines
  bool verify = false;           // `replay`, `watch`: flown without a window
  bool mute = false;             // `play`: the game without sound
  std::optional<float> from;     // `play`: practice from this distance
  std::string board;             // `play`, `scores`: a world board's address (docs/board.md)
};

// What a command's input names, besides a file: a shipped level's name stands for its level
// file, or for the player's table of that level.
enum class input_names { file, level, table };

// One command: how it runs. Its help is in the help table under the same name; a new command is
// one more entry in `commands` and one in the help table.
struct command {
  const char* name;
  void (*add_options)(CLI::App& app, arguments& args);
  int (*run)(const arguments& args);
  input_names names = input_names::file;
};

// ---- Options shared by the commands --------------------------------------------------------

constexpr const char* level_input_help =
    "a shipped level's name (see 'veltrask3d-level levels') or a level file; - reads standard "
    "input";

void add_input(CLI::App& app, arguments& args, const char* name, const char* what) {
  app.add_option(name, args.input, what)->required()->type_name("");
}

void add_output(CLI::App& app, arguments& args, const char* what, bool required) {
  CLI::Option* option = app.add_option("-o,--output", args.output, what)->type_name("FILE");
  if (required) option->required();
}

void add_textures(CLI::App& app, arguments& args) {
  app.add_option("--textures", args.textures,
                 "where the texture files are (default: the level's folder)")
      ->type_name("DIR");
}

// ---- Reading and writing -------------------------------------------------------------------

// Texture names are relative to the folder the game starts in, which for a shipped level, and
// by default here, is the level's own folder.
std::string texture_folder(const arguments& args) {
  if (!args.textures.empty()) return args.textures;
  if (args.input == "-") return ".";
  const std::filesystem::path folder = std::filesystem::path(args.input).parent_path();
  return folder.empty() ? "." : folder.string();
}

bool starts_as_level(const std::string& start) {
  return start.size() == level_signature_size &&
         get_u32_le(reinterpret_cast<const unsigned char*>(start.data())) == level_signature_bits;
}

// Loads a level as the game does, from a file or standard input. Something that is plainly
// another kind of file is named as such; a file that starts as a level file gets the game's own
// message, with the file's name in front.
// A level file (not standard input) is read a piece at a time, never held whole beside its boxes.
level_record load(const std::string& path, const std::string& command_name) {
  const std::string name = input_name(path);
  try {
    if (path != "-" && starts_as_level(read_input_start(path, level_input, level_signature_size))) {
      return read_level(path);
    }
    const std::string bytes = read_input(path, level_input);
    refuse_other_kind(bytes, file_kind::level, name, command_name);
    return parse_level_bytes(bytes);
  } catch (const fatal_error& fault) {
    if (fault.message.rfind(name + ":", 0) == 0) throw;
    error(name + ": " + fault.message);
  }
}

// ---- The commands --------------------------------------------------------------------------

int build(const arguments& args) {
  refuse_same_file(args.output, {args.input});
  const level_record level = parse_level_source(args.input);
  write_output(args.output, level_bytes(level));
  return status_ok;
}

int dump(const arguments& args) {
  const std::string output = args.output.empty() ? "-" : args.output;
  refuse_same_file(output, {args.input});
  const level_record level = load(args.input, "dump");
  write_output(output, level_source_pieces(level, input_name(args.input)));
  return status_ok;
}

// The lines of the boxes in the description, when it builds the very bytes of the level: a
// level file keeps no trace of its source.
box_sources sources_of(const arguments& args, const level_record& level,
                       std::vector<std::string>& warnings) {
  box_sources sources{input_name(args.source), {}};
  if (args.source.empty()) return sources;
  const level_record built = parse_level_source(args.source, &sources.lines);
  if (level_bytes(built) != level_bytes(level)) {
    warnings.push_back(sources.file + " does not build " + input_name(args.input) +
                       " (build it again?); boxes are named without their lines");
    sources.lines.clear();
  }
  return sources;
}

// Text for standard output goes through std::cout, whose failure `run_command` reports; a file
// is written whole or not at all.
void print_output(const std::string& path, const std::string& text) {
  if (path == "-") {
    std::cout << text;
  } else {
    write_output(path, text);
  }
}

// Before a search that may take a while, how long it may take, on standard error.
void tell_search_time(const std::string& input, const level_record& level, float speed) {
  const std::string note = search_time_note(level, speed);
  if (!note.empty()) std::cerr << program << ": " << input_name(input) << ": " << note << "\n";
}

// The report's lines, the notes first, a piece at a time: a level of many boxes has a report of
// many lines, which is then not held a second time as one text. `name` and `words` must outlive
// the pieces.
byte_pieces report_pieces(const std::string& name, const check_words& words) {
  constexpr std::size_t piece_size = std::size_t{64} << 10U;
  struct walk {
    std::size_t line = 0;
    std::string text;
  };
  auto state = std::make_shared<walk>();
  return [state, &name, &words](std::string_view& piece) {
    walk& at = *state;
    const std::size_t notes = words.notes.size();
    const std::size_t lines = notes + std::max<std::size_t>(words.warnings.size(), 1);
    at.text.clear();
    for (; at.line < lines && at.text.size() < piece_size; ++at.line) {
      if (at.line < notes) {
        at.text.append(name).append(": ").append(words.notes[at.line]) += '\n';
      } else if (words.warnings.empty()) {
        at.text.append(name) += ": no warnings\n";
      } else {
        at.text.append(name).append(": warning: ").append(words.warnings[at.line - notes]) += '\n';
      }
    }
    piece = at.text;
    return !at.text.empty();
  };
}

// The arguments `check` runs with: a practice copy, LEVEL-from-D.lvl, without --speed is
// examined at the speed `play --from D` starts it at (a flight of the level started at 2 has
// risen by then), which is told.
arguments at_practice_speed(const arguments& given) {
  arguments args = given;
  if (given.speed_given) return args;
  const std::optional<float> from = practice_distance(input_name(given.input));
  if (!from) return args;
  args.speed = speed_past(*from, given.speed);
  std::cerr << program << ": " << input_name(given.input) << ": a practice copy from distance "
            << number(*from) << ": checked at speed " << number(args.speed)
            << ", the speed 'play --from " << number(*from) << "' starts it at\n";
  return args;
}

// With --plan, the winning plan alone in its plain form; else the notes and warnings.
int check(const arguments& given) {
  const arguments args = at_practice_speed(given);
  const std::string output = args.output.empty() ? "-" : args.output;
  refuse_same_file(output, {args.input, args.source});
  const level_record level = load(args.input, "check");
  tell_search_time(args.input, level, args.speed);
  const check_result result = check_level(level, {args.speed, texture_folder(args)});
  if (args.plan) {
    if (!result.plan) {
      std::cerr << program << ": " << input_name(args.input) << ": no flight wins at speed "
                << number(args.speed) << " ('check' without --plan tells why)\n";
      return status_warnings;
    }
    print_output(output, plan_lines(*result.plan));
    if (won(result)) return status_ok;
    std::cerr << program << ": " << input_name(args.input) << ": the flight wins at speed "
              << number(args.speed) << " only by grazing a bound\n";
    return status_warnings;
  }
  std::vector<std::string> source_warnings;
  const box_sources sources = sources_of(args, level, source_warnings);
  check_words words = words_of(result, level, sources);
  for (std::string& warning : source_warnings) words.warnings.push_back(std::move(warning));
  write_output(output, report_pieces(input_name(args.input), words));
  return words.warnings.empty() ? status_ok : status_warnings;
}

int render(const arguments& args) {
  refuse_same_file(args.output, {args.input});
  const level_record level = load(args.input, "render");
  const std::string folder = texture_folder(args);
  const box_colours colours = colours_of(level, folder);
  for (const box_colours::unreadable_texture& texture : colours.unreadable) {
    std::cerr << program << ": " << input_name(args.input) << ": box " << texture.box + 1
              << ": texture " << printable(texture.path)
              << " cannot be read; drawn in its corner colours\n";
  }
  std::string title =
      args.input == "-" ? "standard input" : std::filesystem::path(args.input).filename().string();
  std::vector<flight_point> flight;
  if (args.flight) {
    const check_result result = check_level(level, {args.speed, folder});
    if (result.plan) flight = result.plan->flight;
    const std::string speed = number(args.speed);
    if (flight.empty()) {
      std::cerr << program << ": " << input_name(args.input) << ": no flight wins at speed "
                << speed << " ('check' tells why); drawn without one\n";
    } else {
      // The clearance to a hundredth, as check words it.
      const std::string clearance = number(std::round(result.plan->clearance * 100) / 100);
      title += "   forgiving flight at speed " + speed + (won(result) ? ": " : ", grazing: ") +
               clearance + " from every bound; space held in magenta from the ticks shown";
    }
  }
  write_output(args.output, png_bytes(draw_level(level, colours, title, flight)));
  return status_ok;
}

int texture(const arguments& args) {
  refuse_same_file(args.output, {args.input});
  picture_size original;
  const std::vector<unsigned char> texels = texture_from_image(args.input, &original);
  write_output(args.output, std::string(texels.begin(), texels.end()));
  // The output may be standard output: the note goes to standard error.
  if (const std::string note = scaling_note(original); !note.empty()) {
    std::cerr << program << ": " << input_name(args.input) << ": " << note << "\n";
  }
  return status_ok;
}

int scores(const arguments& args) {
  if (!args.board.empty()) return print_world_table(args.board, args.input, std::cout);
  return print_score_table(args.input, std::cout) ? status_ok : status_error;
}

int play_game(const arguments& args) {
  const std::time_t started = std::time(nullptr);
  const int status =
      play({args.input, args.game_speed, args.name, args.trace, args.mute, args.from});
  if (!args.board.empty()) post_last_flight(args.board, started, std::cout);
  return status;
}

int levels(const arguments& args) {
  return list_levels(args.name);
}

int replays(const arguments& /*args*/) {
  return list_replays();
}

int replay(const arguments& args) {
  return fly_replay({args.input, "", args.trace, args.verify});
}

int watch(const arguments& args) {
  return watch_level({args.input, args.game_speed, args.trace, args.verify});
}

void build_options(CLI::App& app, arguments& args) {
  add_input(app, args, "SOURCE", "the TOML description; - reads standard input");
  add_output(app, args, "the level file to write; - writes standard output", true);
}

void dump_options(CLI::App& app, arguments& args) {
  add_input(app, args, "LEVEL", level_input_help);
  add_output(app, args, "where to write the description (default: standard output)", false);
}

// The one check of a --speed: a finite number, positive where the flights examined need one.
std::function<std::string(const std::string&)> speed_check(bool positive) {
  return [positive](const std::string& text) -> std::string {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value) ||
        (positive && !(value > 0))) {
      return std::string("--speed needs a ") + (positive ? "positive " : "") + "number, not '" +
             text + "'";
    }
    return "";
  };
}

void add_speed(CLI::App& app, arguments& args) {
  app.add_option("--speed", args.speed,
                 "the starting speed of the flights examined (default 2; for a practice copy "
                 "LEVEL-from-D.lvl, the speed 'play --from D' starts it at)")
      ->type_name("S")
      ->check(speed_check(true))
      ->each([&args](const std::string&) { args.speed_given = true; });
}

void check_options(CLI::App& app, arguments& args) {
  add_input(app, args, "LEVEL", level_input_help);
  app.add_flag("--plan", args.plan,
               "print only the most forgiving winning flight, in lines a script reads: 'win TICK', "
               "'clearance "
               "UNITS', then 'hold FIRST LAST' for each span of ticks with space held");
  add_output(app, args, "where to write the report or plan (default: standard output)", false);
  add_speed(app, args);
  add_textures(app, args);
  app.add_option("--source", args.source,
                 "the TOML description the level was built from: boxes are named with their "
                 "lines in it")
      ->type_name("SOURCE.toml");
}

void render_options(CLI::App& app, arguments& args) {
  add_input(app, args, "LEVEL", level_input_help);
  add_output(app, args, "the PNG picture to write; - writes standard output", true);
  add_textures(app, args);
  app.add_flag(
      "--flight", args.flight,
      "draw the most forgiving winning flight on the side view, as 'check' finds it, with the "
      "ticks in "
      "which space is held");
  add_speed(app, args);
}

void add_board(CLI::App& app, arguments& args, const char* what) {
  app.add_option("--board", args.board, what)->type_name("URL");
}

void texture_options(CLI::App& app, arguments& args) {
  add_input(app, args, "IMAGE", "a PNG or JPEG picture; - reads standard input");
  add_output(app, args, "the raw texture to write; - writes standard output", true);
}

void scores_options(CLI::App& app, arguments& args) {
  add_input(app, args, "TABLE",
            "the table, LEVEL.hgh beside its level; a shipped level's name, 'tunnel', or the "
            "name of a level you played from elsewhere for your own table of it; - reads "
            "standard input");
  add_board(app, args, "show the world table of the level from the board at URL instead");
}

void add_name(CLI::App& app, arguments& args) {
  app.add_option("--name", args.name,
                 "the name in the ten-best table (default: the login name, 19 bytes at most)")
      ->type_name("NAME")
      ->check([](const std::string& text) -> std::string {
        return text.empty() ? "--name needs a name" : "";
      });
}

void play_options(CLI::App& app, arguments& args) {
  app.add_option("LEVEL", args.input,
                 "a shipped level's name (see 'veltrask3d-level levels') or the path of a level "
                 "file (a path holds a '/' or ends in .lvl); none: the tunnel")
      ->type_name("");
  app.add_option("--speed", args.game_speed, "the starting speed (default 2)")
      ->type_name("S")
      ->check(speed_check(false));
  add_name(app, args);
  app.add_flag("--trace", args.trace,
               "print the game's trace lines as it runs, instead of keeping them in its log and "
               "telling how the game went in one line");
  app.add_flag("--mute", args.mute, "play without sound");
  add_board(app, args, "post the flight to the world board at URL after the game");
  app.add_option("--from", args.from,
                 "practice: start the flight at distance D of the level, in a copy cut there "
                 "(LEVEL-from-D, with a ten-best table of its own)")
      ->type_name("D")
      ->check([](const std::string& text) -> std::string {
        char* end = nullptr;
        const float value = std::strtof(text.c_str(), &end);
        return end == text.c_str() || *end != '\0' || !std::isfinite(value) || !(value > 0)
                   ? "--from needs a positive distance, not '" + text + "'"
                   : "";
      });
}

void levels_options(CLI::App& app, arguments& args) {
  add_name(app, args);
}

void replays_options(CLI::App& /*app*/, arguments& /*args*/) {}

void add_replay_flags(CLI::App& app, arguments& args) {
  app.add_flag("--trace", args.trace,
               "print the game's trace lines as it flies, instead of the one line telling how the "
               "flight went");
  app.add_flag("--verify", args.verify,
               "fly without a window, as fast as the game's deciding code goes, and tell how the "
               "flight went");
}

void replay_options(CLI::App& app, arguments& args) {
  add_input(app, args, "FILE",
            "a replay file (see 'veltrask3d-level replays'); - reads standard input");
  add_replay_flags(app, args);
}

void watch_options(CLI::App& app, arguments& args) {
  add_input(app, args, "LEVEL",
            "a shipped level's name (see 'veltrask3d-level levels') or a "
            "level file");
  app.add_option("--speed", args.game_speed, "the starting speed (default 2)")
      ->type_name("S")
      ->check(speed_check(true));
  add_replay_flags(app, args);
}

const std::array<command, 11> commands = {{
    {"build", build_options, build},
    {"dump", dump_options, dump, input_names::level},
    {"check", check_options, check, input_names::level},
    {"render", render_options, render, input_names::level},
    {"texture", texture_options, texture},
    {"scores", scores_options, scores, input_names::table},
    {"play", play_options, play_game},
    {"levels", levels_options, levels},
    {"replays", replays_options, replays},
    {"replay", replay_options, replay},
    {"watch", watch_options, watch},
}};

const command* find_command(const std::string& name) {
  for (const command& c : commands) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The help of a command the tool has: every one is in the help table.
const command_help& help_of(const command& c) {
  const command_help* help = find_help(c.name);
  if (help == nullptr) throw std::logic_error(std::string("no help for command ") + c.name);
  return *help;
}

// The overview for the program, and for a command its usage, what it does and its options.
class help_format : public CLI::Formatter {
 public:
  help_format() { label("Positionals", "arguments"); }
  std::string make_help(const CLI::App* app, std::string /*name*/,
                        CLI::AppFormatMode /*mode*/) const override {
    const command* c = find_command(app->get_name());
    if (c == nullptr) return overview_text();
    const command_help& help = help_of(*c);
    return std::string("usage: ") + program + " " + std::string(help.usage) + "\n" +
           details_text(help) + make_positionals(app) +
           make_groups(app, CLI::AppFormatMode::Normal);
  }
  // The value's name only: which arguments are required the usage line shows.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_type_name().empty() ? "" : " " + option->get_type_name();
  }
};

int usage_error(const std::string& command_name, const std::string& message) {
  const command* c = find_command(command_name);
  if (c == nullptr) {
    std::cerr << program << ": " << message << "\n\n" << overview_text();
  } else {
    std::cerr << program << " " << c->name << ": " << message << "\nusage: " << program << " "
              << help_of(*c).usage << "\n'" << program << " help " << c->name << "' tells more.\n";
  }
  return status_usage;
}

// The input as the command reads it: a shipped level's name in place of its file.
arguments resolved(const command& c, arguments args) {
  if (c.names == input_names::level && !args.input.empty()) args.input = level_file(args.input);
  if (c.names == input_names::table && args.board.empty()) args.input = table_file(args.input);
  return args;
}

// Runs a command, turning a failure into its message on standard error and status 1.
int run_command(const command& c, const arguments& args) {
  int status = status_error;
  try {
    status = c.run(resolved(c, args));
  } catch (const source_faults& faults) {
    // Every mistake of a description, each on a line of its own.
    std::cout.flush();
    for (const std::string& fault : faults.each) {
      std::cerr << program << ": " << terminal_safe(fault) << "\n";
    }
    return status_error;
  } catch (const fatal_error& fault) {
    std::cout.flush();
    std::cerr << program << ": " << terminal_safe(fault.message) << "\n";
    return status_error;
  } catch (const std::bad_alloc&) {
    std::cout.flush();
    std::cerr << program << ": " << input_name(args.input) << ": out of memory\n";
    return status_error;
  } catch (const std::exception& fault) {
    std::cout.flush();
    std::cerr << program << ": " << input_name(args.input) << ": " << terminal_safe(fault.what())
              << "\n";
    return status_error;
  }
  std::cout.flush();
  if (!std::cout) {
    std::cerr << program << ": standard output: cannot write\n";
    return status_error;
  }
  return status;
}

int run(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << overview_text();
    return status_usage;
  }
  const std::string first = argv[1];
  if (first.empty() || (first[0] != '-' && first != "help" && find_command(first) == nullptr)) {
    return usage_error("", "unknown command '" + first + "'");
  }

  CLI::App app("Makes, shows and checks Veltrask3D level files.", program);
  app.formatter(std::make_shared<help_format>());
  app.set_help_flag("-h,--help", "what the tool or a command does and takes");
  app.set_version_flag("--version", std::string(program) + " " + VELTRASK_VERSION);
  app.require_subcommand(1, 1);
  arguments args;
  for (const command& c : commands) {
    CLI::App* sub = app.add_subcommand(c.name, std::string(help_of(c).summary));
    sub->option_defaults()->group("options");
    sub->set_help_flag("-h,--help", "this help");
    c.add_options(*sub, args);
  }
  std::string help_topic;
  CLI::App* help = app.add_subcommand("help", "what a command does and takes");
  help->add_option("COMMAND", help_topic, "the command");

  const auto chosen = [&app]() -> std::string {
    for (const CLI::App* sub : app.get_subcommands()) return sub->get_name();
    return "";
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    const CLI::App* sub = app.get_subcommands().empty() ? &app : app.get_subcommands()[0];
    std::cout << app.get_formatter()->make_help(sub, "", CLI::AppFormatMode::Normal);
    return status_ok;
  } catch (const CLI::CallForVersion&) {
    std::cout << program << " " << VELTRASK_VERSION << "\n";
    return status_ok;
  } catch (const CLI::ParseError& fault) {
    return usage_error(chosen(), fault.what());
  }

  if (help->parsed()) {
    if (help_topic.empty()) {
      std::cout << overview_text();
      return status_ok;
    }
    const command* c = find_command(help_topic);
    if (c == nullptr) return usage_error("", "no command '" + help_topic + "' to tell about");
    std::cout << app.get_formatter()->make_help(app.get_subcommand(c->name), "",
                                                CLI::AppFormatMode::Normal);
    return status_ok;
  }
  return run_command(*find_command(chosen()), args);
}

}  // namespace
}  // namespace veltrask::tool

int main(int argc, char** argv) {
  // A write past the file size limit then fails with EFBIG, and the output is cleaned up,
  // instead of the signal ending the tool halfway.
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    return veltrask::tool::run(argc, argv);
  } catch (const std::exception& fault) {  // setting up the command line itself failed
    std::fprintf(stderr, "veltrask3d-level: %s\n", fault.what());
    return 1;
  }
}
