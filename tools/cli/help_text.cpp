/*
 * Holds the command line's help as constant tables and joins them into printable text. Lines form
 * paragraphs, paragraphs form a command's details, and helps ties these to the command's name,
 * usage and summary. overview_text and find_help both read helps, so a new entry there appears in
 * the list of commands and can be looked up by name. details_text turns one entry's paragraphs
 * into text. The wording repeats limits, paths and file forms that are set elsewhere in the
 * program, so a change to those must be carried over here by hand.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace veltrask::tool {

namespace {

// Tables of text: the lines are printed as they stand, so each is at most about 90 columns.

constexpr std::string_view collisions[] = {
    "Collisions test only height and distance: the game never tests x, so a box stops every",
    "flight at its height and distance across the whole width of the course, wherever its x",
    "range lies. x only places the box in the picture.",
};

constexpr std::string_view build_what[] = {
    "Compiles a level description into the game's binary level file.",
};
// As printed, the explanations start after 30 characters, and so do continuation lines. An escaped
// quote takes two characters in the source but one in the output, so lines with \" look shifted
// here although they line up on screen.
constexpr std::string_view build_keys[] = {
    "  start = [0, 0, 0]           optional; stored, but every flight starts at the origin",
    "  [course]                    where the flight may go",
    "  x = [-20, 20]               across, in scene units",
    "  height = [-30, 30]          leaving this height crashes",
    "  distance = [0, 900]         ahead of the start; passing the far end wins",
    "  color = \"#203040\"           or three numbers from 0 to 1",
    "  [[box]]                     an obstacle; as many as you like, in order",
    "  x = [-20, 20]               where it is drawn: see below",
    "  height = [-30, -5]",
    "  distance = [100, 130]",
    "  color = \"#c03020\"           or texture = \"stone.rgb\" (15 bytes at most, a file",
    "                              beside the level: the game is started in that folder)",
    "  shade = true                optional: light baked into the corner colours (also",
    "                              \"height\" or \"distance\": darker higher up, or further",
    "                              along the box); at the top, for the course and every box",
};
// The two header bits are the colour bit 0x80 and the texture bit 0x40 that check_words.cpp also
// words, so [box.first] goes with a header that has both, 0xC0. Eight hex digits are the 32 bits
// of one float.
constexpr std::string_view build_raw[] = {
    "The tool makes the six faces (forward is negative scene z) and the collision bounds",
    "from the same ranges. A box with 'header' is in the raw form that 'dump' prints for",
    "anything else: header byte, bounds, corners, per-corner colors, texture or",
    "texture_field, and with both header bits a [box.first] table; a course with 'bounds'",
    "is raw too. Where a number goes, \"0x\" and 8 hex digits give a float's exact bits.",
};
// The sums, worked out: a description of 1 MiB lets the parser hold 20 + 16 = 36 MiB and build
// hold about 48 + 64 = 112 MiB. At the full 64 MiB, build's bound comes to 3,136 MiB.
constexpr std::string_view build_limits[] = {
    "Limits: a description of 64 MiB at most, keys and nesting 64 deep at most, and keys,",
    "values, arrays and tables that the parser holds in 20 times the text's size (plus",
    "16 MiB): build holds at most about 48 times its description's size plus 64 MiB.",
};
// Paragraphs print in the order listed, with a blank line between them. collisions is shared with
// check_details, so an edit to it changes the help of both commands and has to read well in each.
constexpr text_lines build_details[] = {build_what, build_keys, collisions, build_raw,
                                        build_limits};

// The promise of equal bytes ties this text to build: whatever the simple form cannot express must
// have a raw form that build accepts. A change to either form touches both commands' help.
constexpr std::string_view dump_what[] = {
    "Prints the TOML description of a level file, read as the game reads it: plain boxes in",
    "the simple form, anything else in the raw form. 'build' of the output gives the same",
    "bytes.",
};
// A single paragraph is still wrapped in an array, because a command's details are a list of
// paragraphs.
constexpr text_lines dump_details[] = {dump_what};

// Several figures here are also worded by check_words.cpp, which takes them from constants or from
// the result: the 25 ms of the tight stretch, the 1,000 slipped flights and the 20 ticks of
// warning. Here they are plain text and do not follow those values. At 25 ms a tick, 20 ticks are
// half a second.
constexpr std::string_view check_what[] = {
    "Loads the level as the game does and reports: the game's own error for a broken file;",
    "warnings for boxes outside the course, texture files missing or not 196,608 bytes, a",
    "start inside a box or outside the course, colour components outside 0 to 1, boxes no",
    "flight can reach, and a level no flight can win, with the box that stops every",
    "flight; and one verdict: won (clear of every bound by at least 0.1), won only by",
    "grazing a bound, not won, or unknown (the search gave up). Of the winning flights it",
    "gives the most forgiving it finds of a person's timing: few, long holds, each press and",
    "release in the middle of the ticks it may come in, with the clearance it keeps and where",
    "it is tightest, as the ticks in which to hold space. Its forgiveness: how many ms each",
    "press or release on its own may come early or late, the share of 1,000 flights that",
    "win when every press and release slips by a random whole number of ticks (standard",
    "deviation 25 ms, a fixed seed), and the longest stretch of presses and releases that",
    "must keep within 25 ms. Notes name a box drawn across part of the width (it blocks all",
    "of it), a way past a box that comes into sight fewer than 20 ticks before the flight",
    "gets there, and the difficulty: the share of those slipped flights that crash, in",
    "percent. A level file does not keep its source: with --source, boxes are named with",
    "their lines in it.",
};
// For scale, 200,000 ticks at 40 a second are 5,000 seconds of flight, and an eighth of 2,000
// million steps is 250 million. These numbers are text, and changing them here changes no limit.
constexpr std::string_view check_limits[] = {
    "Limits: the search of every flight takes a course up to 20,000 units tall and",
    "200,000 ticks long, at most 320 MiB and 2,000 million steps (a few seconds), and runs",
    "its searches one after another, the plans but the first with an eighth of the steps;",
    "beyond that check says why it gave up. A flight too long and crowded to fly again",
    "with slipped timing is planned and not measured.",
};
// Describes the three kinds of line that plan_lines in check_words.cpp writes. Scripts depend on
// that form, so the words win, clearance and hold and the order of their values must stay the same
// in both places.
constexpr std::string_view check_plan[] = {
    "With --plan it prints only that winning flight, for scripts: 'win TICK' (the tick",
    "that passes the far end), 'clearance UNITS' (how near it comes to a bound, flown with",
    "the game's floats; negative: it goes into one), then 'hold FIRST LAST' for each span",
    "of ticks in which space is held.",
};
// With --plan, status 3 can come with a printed plan, one that grazes a bound, so a script has to
// look at the status and not just at whether there is output.
constexpr std::string_view check_status[] = {
    "Exit status: 0 no warnings, 3 warnings, 1 the game cannot load the file. With --plan:",
    "0 a winning flight printed, 3 none found, or one printed that only grazes a bound.",
};
constexpr text_lines check_details[] = {check_what, collisions, check_limits, check_plan,
                                        check_status};

// The flight drawn is described as the one check gives, so the account of how check chooses it
// stands in check_what and is not repeated here.
constexpr std::string_view render_what[] = {
    "Draws a side view (height over distance) over a top view (x over distance): the course",
    "bounds, the start, the far end, a distance scale and every box in its colour, a",
    "textured box in its texture's mean colour. With --flight, the side view shows the",
    "winning flight 'check' gives at the speed given, with its clearance: white where",
    "it falls, magenta where space is held, with the tick at which each hold begins.",
};
constexpr text_lines render_details[] = {render_what};

// 196,608 is 256 x 256 x 3, one byte for each colour of each pixel. check_what and texture_text in
// check_words.cpp give the same figure.
constexpr std::string_view texture_what[] = {
    "Scales a PNG or JPEG to 256 x 256 and writes it as the game's raw texture: 196,608",
    "bytes of red, green and blue, the picture's top row first.",
};
constexpr text_lines texture_details[] = {texture_what};

constexpr std::string_view scores_what[] = {
    "Prints rank, name and score of a ten-best table as the game reads it, and says what is",
    "wrong with a short or damaged file (exit status 1 then).",
};
// LEVEL-from-D is the naming that play_practice explains, so the two texts must keep the same
// pattern.
constexpr std::string_view scores_names[] = {
    "TABLE is a table file, or one of your own tables that 'play' keeps: a shipped level's",
    "name, 'tunnel' for the tunnel's, or the name of a level played from elsewhere or of a",
    "practice copy (LEVEL-from-D).",
};
constexpr text_lines scores_details[] = {scores_what, scores_names};

// The data folder named here appears again in replay_what, and the state folder of play_log in
// replays_what. A path that moves has to be changed in each of them.
constexpr std::string_view play_what[] = {
    "Starts the installed game on a shipped level, any level file, or the endless tunnel.",
    "The level file and the textures it names are copied into the player's level folder,",
    "$XDG_DATA_HOME/veltrask3d/levels (default ~/.local/share/veltrask3d/levels), where the",
    "game starts and keeps the level's ten-best table. A copy is replaced when the level or",
    "texture it came from is newer; tables are never touched. The tunnel starts in",
    "$XDG_DATA_HOME/veltrask3d.",
};
constexpr std::string_view play_log[] = {
    "Before the window opens, a line says how to fly: \"Hold space to climb. U starts, P",
    "pauses, Q quits.\" The game's trace lines go to its log in $XDG_STATE_HOME/veltrask3d",
    "(default ~/.local/state/veltrask3d), where the logs of the last 10 games are kept, each",
    "with the game's replay beside it (see 'replays'). When the game is over, one line tells",
    "how it ended (crashed, won, quit, or the game's error), the distance, the score and its",
    "place in the level's ten-best table. With --trace the game prints its trace lines",
    "instead, and no log or replay is kept.",
};
// The point in D becomes an underscore: D = 100.5 on easy gives easy-from-100_5.lvl and the table
// easy-from-100_5.hgh. On the multiples of 350: from D = 700 the next rise comes at 1,050, as in
// the full level, but from D = 500 it comes at 850, where the full level has one at 700.
constexpr std::string_view play_practice[] = {
    "With --from D the flight starts at distance D of the level, for practising a hard",
    "stretch: the tool writes a copy of the level cut there, LEVEL-from-D.lvl (D in full,",
    "with _ for its point: easy-from-100_5) beside the level's copy, with the boxes behind",
    "D left out and the rest moved back, so that the",
    "flight starts at the height check's plan flies at D (or in the widest gap there) and at",
    "the speed the level has reached there. The copy keeps its own ten-best table,",
    "LEVEL-from-D.hgh. The speed rises every 350 from D on: a D that is a multiple of 350",
    "keeps the level's own marks.",
};
constexpr std::string_view play_sound[] = {
    "The game plays its sound on the desktop's sound device: a hum that climbs with space",
    "and the speed, a mark at each speed rise, the crash, the finish and a new highscore.",
    "With --mute it plays without sound (it opens no sound device): the launcher sets",
    "VELTRASK_MUTE=1 in the game's environment, which a player may also set for every game.",
    "Without a sound device the game plays on in silence.",
};
// These statuses are the game's own, so they follow the game and do not share the meanings check
// gives to its numbers.
constexpr std::string_view play_status[] = {
    "The exit status is the game's: 39 after Q, 1 after an error.",
};
// This list sets the printed order, not the order of the declarations above: the practice
// paragraph comes before the one on logs.
constexpr text_lines play_details[] = {play_what, play_practice, play_log, play_sound, play_status};

// The terms used here, the share of flights that win with slips and how far one press may slip
// alone, are explained in check_what.
constexpr std::string_view levels_what[] = {
    "Lists the shipped levels, gentlest first: name, title, length (the distance of the far",
    "end), the speeds from 1 to 5 at which 'check' finds a flight that wins clear of every",
    "bound, how forgiving 'check' finds the level at speed 2 (the share of flights that win",
    "with 25 ms slips, and how far each press or release alone may slip), and the player's",
    "best score so far in the player's level folder.",
};
constexpr std::string_view levels_cache[] = {
    "What 'check' finds of each level is kept in $XDG_CACHE_HOME/veltrask3d (default",
    "~/.cache/veltrask3d), by the level file's content and the tool's own build: a level is",
    "checked again only when its file changes, so that a second call answers at once.",
};
constexpr text_lines levels_details[] = {levels_what, levels_cache};

// The figure of 10 logs is given in play_log too; the two must agree, since a replay is kept
// beside its log.
constexpr std::string_view replays_what[] = {
    "Lists the replays 'play' keeps in $XDG_STATE_HOME/veltrask3d (default",
    "~/.local/state/veltrask3d), newest first, one a line: the level, how the flight ended",
    "(crashed, won or quit), its score, when it was flown and the replay's path. A replay is",
    "kept beside each of the last 10 logs, and the best of each level, best-LEVEL.replay, for",
    "as long as its entry stands in the level's ten-best table.",
};
constexpr text_lines replays_details[] = {replays_what};

constexpr std::string_view replay_what[] = {
    "Flies a replay again in the game's window, tick for tick: the game takes its input from",
    "the replay, on the level it was flown on (a shipped level, or the player's copy in",
    "$XDG_DATA_HOME/veltrask3d/levels, whose bytes must be those the replay was flown on) or",
    "in the tunnel it was flown in. P stops and starts the flight, Q quits; other keys do",
    "nothing. When the game is over, one line tells how the flight ended, as 'play' tells it;",
    "the ten-best table is left as it is. With --trace the game prints its trace lines",
    "instead, byte for byte those of the game recorded.",
};
// The statuses differ from those of check: a flight that does not end as recorded and a replay
// that is refused both give 1, so the status alone does not tell them apart.
constexpr std::string_view replay_verify[] = {
    "With --verify the flight is flown without a window, at once, by the game's own deciding",
    "code; the status is 0 when it ends as recorded, 1 when not. A damaged, cut off or",
    "oversized replay, or one for a level whose bytes have changed, is refused with status 1.",
};
constexpr text_lines replay_details[] = {replay_what, replay_verify};

// Leaves the keys and --trace to the help of replay, so a change to replay_what also changes what
// a reader is told about watch.
constexpr std::string_view watch_what[] = {
    "Flies the safest winning flight that 'check' finds at speed S in the game's window, so",
    "that an author sees the intended way through the level. Keys and --trace as for",
    "'replay'; with --verify the flight is flown without a window, with status 0 when it",
    "wins.",
};
constexpr text_lines watch_details[] = {watch_what};

// The array's size is deduced from its entries, so adding a command needs no count. Entries give
// name, usage, summary and details, and their order is the order of the overview. Names must be
// unique, as find_help stops at the first match. A usage should start with its command's name and
// open its first optional part with " [", which is where overview_text cuts it.
constexpr std::array helps = {
    command_help{"build", "build SOURCE.toml -o LEVEL.lvl",
                 "compile a TOML level description into a level file", build_details},
    command_help{"dump", "dump LEVEL.lvl [-o SOURCE.toml]",
                 "print the TOML description of a level file", dump_details},
    command_help{
        "check",
        "check LEVEL.lvl [--speed S] [--textures DIR] [--source SOURCE.toml] [--plan] [-o FILE]",
        "report what an author needs to know about a level", check_details},
    command_help{"render",
                 "render LEVEL.lvl -o PICTURE.png [--textures DIR] [--flight [--speed S]]",
                 "draw a side view and a top view of a level", render_details},
    command_help{"texture", "texture IMAGE -o TEXTURE.rgb",
                 "turn a PNG or JPEG into a 256 x 256 raw RGB texture", texture_details},
    command_help{"scores", "scores TABLE.hgh [--board URL]", "print a ten-best table",
                 scores_details},
    command_help{
        "play",
        "play [LEVEL] [--speed S] [--name NAME] [--from D] [--trace] [--mute] [--board URL]",
        "play a shipped level, a level file or the tunnel", play_details},
    command_help{"levels", "levels [--name NAME]", "list the shipped levels and your best scores",
                 levels_details},
    command_help{"replays", "replays", "list the replays of your last games and best flights",
                 replays_details},
    command_help{"replay", "replay FILE [--trace] [--verify]", "fly a replay again",
                 replay_details},
    command_help{"watch", "watch LEVEL [--speed S] [--trace] [--verify]",
                 "fly check's safest winning flight of a level", watch_details},
};

// "commands:" has to stay last, because the command lines are appended directly after it. An empty
// string prints as a blank line.
constexpr std::string_view overview_head[] = {
    "usage: veltrask3d-level COMMAND ARGUMENTS",
    "Makes, shows and checks Veltrask3D level files.",
    "",
    "commands:",
};
// help is not an entry of helps, so find_help("help") returns null and command_helps leaves it
// out. It has a line in the overview but no details of its own.
constexpr std::string_view help_usage = "help [COMMAND]";
constexpr std::string_view help_summary = "what a command does and takes";
// The leading empty string puts a blank line between the last command and the text below it.
constexpr std::string_view overview_tail[] = {
    "",
    "A level is a shipped level's name (see 'levels') or a level file. A file named - is",
    "standard input, or standard output for -o. Outputs are written whole or not at all.",
    "Every file the tool writes (-o, play's copies, its cache, replays and logs) is written",
    "to a temporary file in its folder and renamed over its name: a link there is replaced,",
    "never written through, and a device there is left alone.",
    "dump, check, render and play hold a level in at most twice its file's size plus 64 MiB",
    "(a record whose header has neither bit takes a byte), check's search and report aside.",
    "'veltrask3d-level help COMMAND' or 'veltrask3d-level COMMAND --help' tells more about",
    "each; --version prints the version.",
};
// The column the overview's summaries start in.
constexpr std::size_t summary_column = 36;

void append_lines(std::string& text, text_lines lines) {
  // append returns the string itself, so the newline lands in text too. Existing content is kept,
  // which lets the callers build a text piece by piece.
  for (const std::string_view line : lines) text.append(line) += '\n';
}

// One line of the overview: the command as it is written, then the summary.
void append_overview_line(std::string& text, std::string_view written, std::string_view summary) {
  std::string line = "  " + std::string(written);
  // Pads with spaces up to the summary column, but leaves at least two after the command. The
  // longest entry now, "render LEVEL.lvl -o PICTURE.png", is 31 characters, 33 with the indent, so
  // it still lines up at 36. Past 32 characters a command pushes its own summary to the right
  // instead of being cut.
  line.resize(std::max(line.size() + 2, summary_column), ' ');
  text.append(line).append(summary) += '\n';
}

}  // namespace

// The span looks into the constant table, which lasts as long as the program, so a caller may keep
// it.
std::span<const command_help> command_helps() {
  return helps;
}

// The name must match exactly, including case. An unknown name gives null, which the caller has to
// test for. A pointer that is not null goes into the constant table and stays valid; it must not
// be freed.
const command_help* find_help(std::string_view name) {
  const auto found = std::find_if(helps.begin(), helps.end(),
                                  [name](const command_help& help) { return help.name == name; });
  return found == helps.end() ? nullptr : &*found;
}

std::string details_text(const command_help& help) {
  std::string text;
  for (const text_lines paragraph : help.details) {
    // The blank line goes before a paragraph once there is text, so there is none at the start or
    // the end. Two paragraphs come out as their lines with one empty line between them.
    if (!text.empty()) text += '\n';
    append_lines(text, paragraph);
  }
  return text;
}

// Builds the general help in printed order: the head, a line for each command, the line for help
// itself, then the tail. The text ends with a newline, since append_lines closes its last line
// with one.
std::string overview_text() {
  std::string text;
  append_lines(text, overview_head);
  // A command's usage up to its optional parts: the command's own help has them all.
  for (const command_help& help : helps) {
    // "play [LEVEL] [--speed S]..." is cut to "play", and "dump LEVEL.lvl [-o SOURCE.toml]" to
    // "dump LEVEL.lvl". A usage without optional parts, such as that of build, makes find return
    // npos, and substr then keeps all of it.
    append_overview_line(text, help.usage.substr(0, help.usage.find(" [")), help.summary);
  }
  // This usage is passed uncut, so [COMMAND] stays visible: help has no entry whose details could
  // show it.
  append_overview_line(text, help_usage, help_summary);
  append_lines(text, overview_tail);
  return text;
}

}  // namespace veltrask::tool
