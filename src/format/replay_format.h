// A replay: one flight given whole by how it started and the input of every tick, so that the
// game can fly it again tick for tick. Little-endian throughout; texts are a u16 length and
// their bytes.
//
//   offset  size  field
//        0     8  signature "VLT3DRPL"
//        8     2  version, 1
//       10   2+n  level: the level file's name as the game was given it; empty for the tunnel
//            1+8  level hash: 1 and the FNV-1a 64-bit hash of the level file's bytes, or 0 and
//                 zero bytes for the tunnel
//            2+n  speed, the argument as given
//            2+n  player's name, the argument as given
//              4  seed of the build (the one `rand` is seeded with before the level is made)
//              4  seed of the flight (the one it is seeded with after)
//              8  when the game started: seconds since 1970, signed
//              1  how it ended: 0 not at all (quit), 1 crash, 2 win
//              1  its place in the ten-best table, 1 to 10, or 0
//            4+4  distance and score at that end (or at the last tick), floats
//              4  ticks flown, T
//            4+n  runs: a count, then each run's length as an unsigned LEB128 number; the runs
//                 alternate space up, space down, beginning with up (a first run may be 0), and
//                 their lengths add up to T
//            4+n  lifts: a count, then u32 tick numbers, rising, from 1 to T: ticks before which
//                 space went down again while the run does not show it (the key went down and
//                 up while the game was paused, or up and down again)
//            4+n  table tries: a count, then a byte for each answer the ten-best table gave an
//                 end, in order: 0 written without the score, 1 written with it, 2 the level's
//                 first table made, 3 given up (held by another program). A flight flown again
//                 leaves the table alone and prints what those tries printed.
//   version 2 only:
//            4+n  answer ticks: a count, the tries' own, then a u32 for each try: 0 when the
//                 table answered within the tick that ended the game, else the ticks flown when
//                 its answer came after a wait for another program's lock (1 to T, never
//                 falling). Version 1 is a replay whose answers all came at once; a replay is
//                 written as version 2 only when one came late.
//
// Pauses are not kept: a paused game does not tick, so only a space press during one matters,
// and that is a lift. A tick whose run starts space down after one up (or the first tick, held)
// follows a press too; the reader adds those. Nothing may follow the table tries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "format/event_format.h"

namespace veltrask {

// The environment variable in which a launcher names the descriptor of a replay for the game to
// fly (beside the event channel's, event_format.h).
inline constexpr const char* replay_input_variable = "VELTRASK_REPLAY_FD";

inline constexpr std::string_view replay_signature = "VLT3DRPL";
inline constexpr std::uint16_t replay_version = 2;
// The oldest version read: one without answer ticks.
inline constexpr std::uint16_t replay_first_version = 1;
// The largest replay read: a game of a million ticks pressing every few ticks is far less.
inline constexpr std::size_t replay_file_limit = std::size_t{4} << 20;
// The longest flight a replay holds: an hour at 25 ms a tick. A replay is flown again tick for
// tick, so that one of more ticks could keep a player's window, or `replay --verify`, busy for
// as long as it claims.
inline constexpr std::uint32_t replay_tick_limit = 144000;
// The longest texts kept.
inline constexpr std::size_t replay_level_limit = 4096;
inline constexpr std::size_t replay_word_limit = 255;

enum class replay_end : std::uint8_t { none = 0, crash = 1, win = 2 };

// How the table answered an end.
enum class table_try : std::uint8_t { not_entered = 0, entered = 1, made = 2, given_up = 3 };

struct replay_record {
  std::string level;                        // empty: the tunnel
  std::optional<std::uint64_t> level_hash;  // none for the tunnel
  std::string speed = "2";
  std::string name;
  std::uint32_t build_seed = 0;
  std::uint32_t flight_seed = 0;
  std::int64_t when = 0;
  replay_end end = replay_end::none;
  int place = 0;  // 1 to 10, 0: not in the table
  float distance = 0.0F;
  float score = 0.0F;
  std::uint32_t ticks = 0;
  std::vector<std::uint32_t> runs;   // space up, down, up, ...: lengths adding up to `ticks`
  std::vector<std::uint32_t> lifts;  // rising tick numbers, 1 to `ticks`
  std::vector<table_try> tries;      // the table's answers, in order
  // For each try: 0 answered within the end's tick, else the ticks flown when the answer came
  // after a wait (empty: all at once).
  std::vector<std::uint32_t> answer_ticks;
};

// The input of one tick of a replay.
struct replay_tick {
  bool held = false;    // space down for the tick
  bool lifted = false;  // space went down before it: the climb starts again
};

// Walks a replay's ticks in order without spreading them out.
class replay_cursor {
 public:
  explicit replay_cursor(const replay_record& record) : record_(&record) {}
  bool done() const { return tick_ >= record_->ticks; }
  // The next tick's input; only while not done.
  replay_tick next();
  std::uint32_t ticks_taken() const { return tick_; }

 private:
  const replay_record* record_;
  std::uint32_t tick_ = 0;
  std::size_t run_ = 0;
  std::uint32_t left_in_run_ = 0;
  bool started_ = false;
  bool held_before_ = false;
  std::size_t lift_ = 0;
};

// The bytes of `record`.
std::string encode_replay(const replay_record& record);

// A replay read back, or why it was refused.
struct replay_read {
  std::optional<replay_record> record;
  std::string refusal;  // what is wrong, when `record` is none
};
replay_read decode_replay(std::string_view bytes);

// The speed a replay's speed argument gives the game, read as the game reads its command line
// (a leading number, whatever follows it; 2 when it begins with none), when it is one a flight
// can be flown at: finite and above zero. Nothing otherwise.
std::optional<float> replay_flight_speed(const std::string& speed);

// Builds a replay from a game's events as they come, the start event first.
class replay_recorder {
 public:
  void take(const game_event& event);
  // Whether a start was heard: without it there is nothing to fly again.
  bool started() const { return started_; }
  // The flight so far; its `when` is the caller's to set.
  const replay_record& record() const { return record_; }

 private:
  void add_tick(bool held);
  replay_record record_;
  bool started_ = false;
  bool lift_pending_ = false;
  bool held_before_ = false;
  bool answer_waited_ = false;  // the table said "waiting": its answer comes later
  float last_distance_ = 0.0F;
  float last_score_ = 0.0F;
};

}  // namespace veltrask
