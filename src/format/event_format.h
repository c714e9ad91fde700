// The game's events as text: one event a line, the line a name and then `key=value` fields,
// single spaces between them. Launchers read them from the event channel, the page from its
// hook, and both the game and the level tool use this one encoder and reader.
//
//   start level=gates.lvl hash=0123456789abcdef speed=2 name=ann seed=1766030000
//   flight-seed=1766030000 start level= hash=none speed=2 name=ann seed=1766030000
//   flight-seed=1766030001 space-down                    space-up                    pause resume
//   tick n=123 held=1 distance=302.5 height=12.25 speed=2.5 score=756
//   faster speed=3
//   crash hit=box box=17          crash hit=above|below|tunnel|bar
//   win
//   table answer=entered rank=3 score=756      table answer=not-entered|waiting|given-up score=756
//   table answer=entered rank=1 score=756 made=1   (the write made the level's first table)
//   quit
//   error message=the rest of the line
//
// Numbers are written in the shortest form that reads back to the same float ("302.5", "1e+06",
// "-0", "inf", "nan"); flags are 0 or 1. A reader ignores fields it does not know, so fields may
// be added at a line's end. The start's texts (the level file's name as given, empty for the
// tunnel, the speed and name as given) are written with every byte up to the space, '%' and DEL
// as %XX, so that each stays one field; its seeds are the two `rand` is seeded with, before the
// level is made and after.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veltrask {

// The environment variable in which a launcher names the descriptor of the game's event channel.
inline constexpr const char* event_channel_variable = "VELTRASK_EVENTS_FD";
// The environment variable in which a launcher asks the game for silence: any value but empty
// or "0" keeps the game from opening a sound device.
inline constexpr const char* mute_variable = "VELTRASK_MUTE";
// The environment variable in which a launcher asks for the game's one trace line when it plays
// without sound ("1"): the level tool's `play`, which keeps the lines in a log, and `replay`.
inline constexpr const char* sound_note_variable = "VELTRASK_SOUND_NOTE";

enum class event_kind {
  start,       // the game started: the level, speed, name and seeds it was started with
  space_down,  // space went down: the climb starts again
  space_up,    // space came up: gravity again from the next tick
  pause,       // P paused the running game
  resume,      // U set a paused game running
  tick,        // a tick ran: the craft moved
  faster,      // the forward speed rose at a distance mark
  crash,       // the craft hit something: the game is over
  win,         // the craft passed the far end of a level file's course
  table,       // the ten-best table's answer to the score of an end
  quit,        // Q: the game ends
  error,       // the game ends on an error, told in `message`
};

// What a crash hit.
enum class hit_kind {
  none,
  box,     // an obstacle of a level file: `box` says which
  above,   // over the course of a level file
  below,   // under the course of a level file
  tunnel,  // the tunnel's floor or ceiling
  bar,     // a bar across the tunnel
};

// The table's answer to an end's score.
enum class table_answer {
  entered,      // the table is written with the score in it, at `rank`
  not_entered,  // the table is written; the score beat no entry
  waiting,      // another program holds the table: a later answer follows
  given_up,     // the table was held for the whole wait, or the game quit first: nothing written
};

// One event; the fields its kind does not use stay as they are.
struct game_event {
  event_kind kind = event_kind::tick;
  long tick = 0;                  // tick: ticks run in this game, this one included
  bool held = false;              // tick: space was down for it (no gravity)
  float distance = 0.0F;          // tick: scene units flown (camera z)
  float height = 0.0F;            // tick: scene units (camera y)
  float speed = 0.0F;             // tick, faster: forward speed, units per tick
  float score = 0.0F;             // tick, table: the score shown, and the one entered
  hit_kind hit = hit_kind::none;  // crash
  long box = 0;                   // crash into a box: its place in the level file, the
                                  // course box being 0
  table_answer answer = table_answer::entered;  // table
  int rank = 0;                                 // table, entered: 1 for the best
  bool made = false;                            // table: the write made the first table
  std::string message;                          // error
  std::string level;                            // start: the level file as given; "": tunnel
  std::optional<std::uint64_t> level_hash;      // start: the level file's bytes (replay_format.h)
  std::string given_speed;                      // start: the speed argument as given
  std::string name;                             // start: the player's name as given
  std::uint32_t build_seed = 0;                 // start: `rand`'s seed before the level is made
  std::uint32_t flight_seed = 0;                // start: and after, for the flight
};

// The event's line, ending in '\n'. Control characters in an error's message are written as '?',
// so that it stays one line.
std::string encode_event(const game_event& event);

// The event of one line (without its newline), or none for a line of no known event.
std::optional<game_event> decode_event(std::string_view line);

}  // namespace veltrask
