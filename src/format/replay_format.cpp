/*
 * Turns a recorded flight into bytes and back, and plays it again tick by tick. replay_recorder
 * folds game events into a replay_record, encode_replay writes the record field by field, and
 * decode_replay reads the fields back in the same order, handing over a record only when no check
 * refused it. replay_cursor then walks the record's runs and lifts to give each tick's input. Two
 * pairs must change together: encoder with decoder for the field order, and recorder with cursor
 * for which presses the runs already imply and which need a lift.
 */
#include "format/replay_format.h"

#include <cmath>
#include <cstdio>

#include "format/byte_order.h"

namespace veltrask {

// Call only while done() is false and on runs that add up to the tick count: left_in_run_ is
// unsigned and would wrap if the runs gave out early. With runs 0, 3, 2 and a lift at 3, ticks 1
// to 3 are held, ticks 1 and 3 are lifted, and ticks 4 and 5 are up.
replay_tick replay_cursor::next() {
  // A loop, not a single step, because a run may be empty, as the first is when the flight begins
  // with space down.
  while (left_in_run_ == 0 && run_ < record_->runs.size()) {
    left_in_run_ = record_->runs[run_];
    ++run_;
  }
  --left_in_run_;
  ++tick_;
  replay_tick input;
  // run_ has already moved past the current run, so it is that run's number counted from 1.
  input.held = run_ % 2 == 0;  // runs 1, 3, 5, ... (counted from 1) are space up
  input.lifted = input.held && (!started_ || !held_before_);
  // One index is enough because lifts rise strictly; an entry at or below a tick already passed
  // would never match and would hold back those after it.
  if (lift_ < record_->lifts.size() && record_->lifts[lift_] == tick_) {
    input.lifted = true;
    ++lift_;
  }
  started_ = true;
  held_before_ = input.held;
  return input;
}

namespace {

// A speed argument in a refusal, with every byte that is not printable ASCII shown as \xNN.
std::string printable_speed(const std::string& speed) {
  static const char digits[] = "0123456789abcdef";
  std::string shown = "'";
  for (const char c : speed) {
    // Plain char may be signed, and a negative value would index digits out of range.
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5c, so that a typed \x41 cannot be mistaken for an
    // escaped byte.
    if (byte >= 0x20 && byte < 0x7F && c != '\\') {
      shown += c;
    } else {
      shown += "\\x";
      shown += digits[byte >> 4U];
      shown += digits[byte & 0xFU];
    }
  }
  return shown + "'";
}

// Low byte first: 300 is written as 2C 01.
void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFFU));
  out.push_back(static_cast<char>(value >> 8U));
}

void put_u64(std::string& out, std::uint64_t value) {
  put_u32_le(out, static_cast<std::uint32_t>(value));
  put_u32_le(out, static_cast<std::uint32_t>(value >> 32U));
}

// Cuts the text at limit bytes, which keeps it within what decode_replay accepts. The limit must
// itself fit in 16 bits, or the written length would not match the bytes.
void put_text(std::string& out, std::string_view text, std::size_t limit) {
  text = text.substr(0, limit);
  put_u16(out, static_cast<std::uint16_t>(text.size()));
  out.append(text);
}

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02. The test
// comes last so that 0 still takes one byte.
void put_leb128(std::string& out, std::uint32_t value) {
  do {
    std::uint8_t byte = value & 0x7FU;
    value >>= 7U;
    if (value != 0) byte |= 0x80U;
    out.push_back(static_cast<char>(byte));
  } while (value != 0);
}

// Reads the bytes in order; the first read past the end, or any refusal, sticks.
class reader {
 public:
  explicit reader(std::string_view bytes) : bytes_(bytes) {}

  // The reason doubles as the failure flag, so refuse() must be given text that is not empty.
  bool failed() const { return !why_.empty(); }
  const std::string& why() const { return why_; }
  // Keeps the first reason: later checks often fail only because of the earlier one.
  void refuse(std::string why) {
    if (why_.empty()) why_ = std::move(why);
  }
  bool at_end() const { return at_ == bytes_.size(); }

  std::string_view take(std::size_t count, const char* what) {
    if (failed()) return {};
    // at_ never passes the size, so this subtraction cannot wrap, whereas at_ + count could.
    if (bytes_.size() - at_ < count) {
      refuse(std::string("cut off in its ") + what);
      return {};
    }
    const std::string_view part = bytes_.substr(at_, count);
    at_ += count;
    return part;
  }
  // Little-endian, so it folds from the last byte down to the first. After a failure the part is
  // empty and the result 0, which lets callers read on and test failed() later.
  std::uint64_t number(std::size_t size, const char* what) {
    const std::string_view part = take(size, what);
    std::uint64_t value = 0;
    for (std::size_t i = part.size(); i > 0; --i) {
      value = (value << 8U) | static_cast<unsigned char>(part[i - 1]);
    }
    return value;
  }
  std::string text(std::size_t limit, const char* what) {
    const auto size = static_cast<std::size_t>(number(2, what));
    if (size > limit) {
      refuse(std::string("its ") + what + " is longer than " + std::to_string(limit) + " bytes");
      return {};
    }
    return std::string(take(size, what));
  }
  float real(const char* what) {
    return float_from_bits(static_cast<std::uint32_t>(number(4, what)));
  }
  std::uint32_t leb128(const char* what) {
    std::uint64_t value = 0;
    for (unsigned shift = 0; !failed(); shift += 7) {
      const auto byte = static_cast<std::uint8_t>(number(1, what));
      // The fifth byte has room for only four more bits: FF FF FF FF 0F is 4294967295, while a
      // fifth byte of 10 is refused. A sixth byte is refused whatever it holds.
      if (shift > 28 || (shift == 28 && (byte & 0x70U) != 0)) {
        refuse(std::string("a number too large in its ") + what);
        break;
      }
      value |= static_cast<std::uint64_t>(byte & 0x7FU) << shift;
      if ((byte & 0x80U) == 0) break;
    }
    return static_cast<std::uint32_t>(value);
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::string why_;
};

}  // namespace

namespace {

bool any_answer_late(const replay_record& record) {
  for (const std::uint32_t tick : record.answer_ticks) {
    if (tick != 0) return true;
  }
  return false;
}

}  // namespace

std::string encode_replay(const replay_record& record) {
  // A replay whose answers all came at once is written as version 1, which every game reads.
  const bool late = any_answer_late(record);
  std::string out(replay_signature);
  put_u16(out, late ? replay_version : replay_first_version);
  put_text(out, record.level, replay_level_limit);
  out.push_back(record.level_hash ? 1 : 0);
  // The eight bytes are written even without a hash, so the fields after them do not depend on the
  // flag; the decoder insists that they are then zero.
  put_u64(out, record.level_hash.value_or(0));
  put_text(out, record.speed, replay_word_limit);
  put_text(out, record.name, replay_word_limit);
  put_u32_le(out, record.build_seed);
  put_u32_le(out, record.flight_seed);
  put_u64(out, static_cast<std::uint64_t>(record.when));
  out.push_back(static_cast<char>(record.end));
  out.push_back(static_cast<char>(record.place));
  put_u32_le(out, bits_of_float(record.distance));
  put_u32_le(out, bits_of_float(record.score));
  put_u32_le(out, record.ticks);
  put_u32_le(out, static_cast<std::uint32_t>(record.runs.size()));
  for (const std::uint32_t run : record.runs) put_leb128(out, run);
  put_u32_le(out, static_cast<std::uint32_t>(record.lifts.size()));
  for (const std::uint32_t lift : record.lifts) put_u32_le(out, lift);
  put_u32_le(out, static_cast<std::uint32_t>(record.tries.size()));
  for (const table_try answer : record.tries) out.push_back(static_cast<char>(answer));
  if (late) {
    put_u32_le(out, static_cast<std::uint32_t>(record.tries.size()));
    for (std::size_t i = 0; i < record.tries.size(); ++i) {
      // answer_ticks may be shorter than tries, or empty; a missing entry counts as answered at
      // once.
      put_u32_le(out, i < record.answer_ticks.size() ? record.answer_ticks[i] : 0);
    }
  }
  return out;
}

replay_read decode_replay(std::string_view bytes) {
  replay_read result;
  if (bytes.size() > replay_file_limit) {
    result.refusal =
        "larger than a replay can be (" + std::to_string(replay_file_limit) + " bytes)";
    return result;
  }
  reader in(bytes);
  // Input shorter than the signature gives an empty part, so it too is refused here as not a
  // replay.
  if (in.take(replay_signature.size(), "signature") != replay_signature) {
    result.refusal = "not a replay (no replay signature)";
    return result;
  }
  const std::uint64_t version = in.number(2, "version");
  // A version that was cut off reads as 0; testing failed() first keeps the "cut off" reason
  // instead of reporting version 0.
  if (!in.failed() && (version < replay_first_version || version > replay_version)) {
    result.refusal = "a replay of version " + std::to_string(version) +
                     ", this game reads versions " + std::to_string(replay_first_version) + " to " +
                     std::to_string(replay_version);
    return result;
  }
  replay_record record;
  record.level = in.text(replay_level_limit, "level name");
  const std::uint64_t has_hash = in.number(1, "level hash");
  const std::uint64_t hash = in.number(8, "level hash");
  if (has_hash > 1) in.refuse("its level hash is marked neither present nor absent");
  if (has_hash == 1) record.level_hash = hash;
  // A level name and a hash must come together or not at all, and an absent hash must be zero
  // bytes.
  if (!in.failed() && (record.level.empty() != (has_hash == 0) || (has_hash == 0 && hash != 0))) {
    in.refuse("its level hash does not go with its level name");
  }
  record.speed = in.text(replay_word_limit, "speed");
  if (!in.failed() && !replay_flight_speed(record.speed)) {
    in.refuse("its speed " + printable_speed(record.speed) +
              " is none a flight can be flown at (a finite number above zero)");
  }
  record.name = in.text(replay_word_limit, "player's name");
  record.build_seed = static_cast<std::uint32_t>(in.number(4, "seeds"));
  record.flight_seed = static_cast<std::uint32_t>(in.number(4, "seeds"));
  record.when = static_cast<std::int64_t>(in.number(8, "start time"));
  const std::uint64_t end = in.number(1, "outcome");
  const std::uint64_t place = in.number(1, "outcome");
  if (end > 2) in.refuse("its outcome is none of quit, crash and win");
  if (place > 10) in.refuse("its place in the ten best is beyond 10");
  record.end = static_cast<replay_end>(end);
  record.place = static_cast<int>(place);
  record.distance = in.real("outcome");
  record.score = in.real("outcome");
  record.ticks = static_cast<std::uint32_t>(in.number(4, "tick count"));
  if (!in.failed() && record.ticks > replay_tick_limit) {
    in.refuse("it claims " + std::to_string(record.ticks) +
              " ticks, more than the hour of flight (" + std::to_string(replay_tick_limit) +
              " ticks) a replay may hold");
  }
  const std::uint64_t runs = in.number(4, "runs");
  // Every run takes a byte at least: a count beyond the bytes left is cut off.
  if (!in.failed() && runs > bytes.size()) in.refuse("cut off in its runs");
  // 64 bits wide, so that the sum of many 32-bit runs cannot wrap round to the claimed tick count.
  std::uint64_t ticks = 0;
  for (std::uint64_t i = 0; i < runs && !in.failed(); ++i) {
    record.runs.push_back(in.leb128("runs"));
    ticks += record.runs.back();
  }
  if (!in.failed() && ticks != record.ticks) {
    in.refuse("its runs add up to " + std::to_string(ticks) + " ticks, not the " +
              std::to_string(record.ticks) + " it says it flew");
  }
  const std::uint64_t lifts = in.number(4, "lifts");
  // Each lift takes four bytes, so a larger count could not fit even in the whole input.
  if (!in.failed() && lifts > bytes.size() / 4) in.refuse("cut off in its lifts");
  for (std::uint64_t i = 0; i < lifts && !in.failed(); ++i) {
    const auto lift = static_cast<std::uint32_t>(in.number(4, "lifts"));
    if (in.failed()) break;
    // replay_cursor relies on this order, and it counts ticks from 1, so a lift at 0 would never
    // be reached.
    if (lift == 0 || lift > record.ticks ||
        (!record.lifts.empty() && lift <= record.lifts.back())) {
      in.refuse("its lifts are not rising ticks of the flight");
    }
    record.lifts.push_back(lift);
  }
  const std::uint64_t tries = in.number(4, "table tries");
  if (!in.failed() && tries > bytes.size()) in.refuse("cut off in its table tries");
  for (std::uint64_t i = 0; i < tries && !in.failed(); ++i) {
    const std::uint64_t answer = in.number(1, "table tries");
    if (answer > 3) in.refuse("a table try of no known answer");
    record.tries.push_back(static_cast<table_try>(answer));
  }
  // Gives a version 1 replay one zero for each try, the same shape as a version 2 record.
  record.answer_ticks.assign(record.tries.size(), 0);
  if (version >= 2 && !in.failed()) {
    const std::uint64_t answers = in.number(4, "answer ticks");
    if (!in.failed() && answers != record.tries.size()) {
      in.refuse("its answer ticks are not one for each table try");
    }
    // The last tick that was not 0. Zeros may stand anywhere and equal ticks are allowed: 0, 40,
    // 0, 40 passes, but 40, 0, 30 is refused.
    std::uint32_t last = 0;
    for (std::size_t i = 0; i < record.tries.size() && !in.failed(); ++i) {
      const auto tick = static_cast<std::uint32_t>(in.number(4, "answer ticks"));
      if (in.failed()) break;
      if (tick > record.ticks || (tick != 0 && tick < last)) {
        in.refuse("its answer ticks are not ticks of the flight in order");
      }
      if (tick != 0) last = tick;
      record.answer_ticks[i] = tick;
    }
  }
  if (!in.failed() && !in.at_end()) in.refuse("bytes after its end");
  if (in.failed()) {
    result.refusal = in.why();
    return result;
  }
  result.record = std::move(record);
  return result;
}

// "1.5x" gives 1.5, and "fast" or an empty text gives 2; "0", "-1" and "inf" give nothing.
std::optional<float> replay_flight_speed(const std::string& speed) {
  float parsed = 2.0F;
  if (std::sscanf(speed.c_str(), "%f", &parsed) != 1) parsed = 2.0F;
  if (!std::isfinite(parsed) || !(parsed > 0.0F)) return std::nullopt;
  return parsed;
}

// Extends the last run, or opens a new one when the key's state changes. Down, down, up gives the
// runs 0, 2, 1.
void replay_recorder::add_tick(bool held) {
  replay_record& r = record_;
  // Runs alternate up, down, ...: an odd count means the last run is up.
  const bool last_is_held = r.runs.size() % 2 == 0;
  if (r.runs.empty() || last_is_held != held) {
    // The empty up run keeps the parity: without it a flight that begins held would read back as
    // beginning up.
    if (r.runs.empty() && held) r.runs.push_back(0);
    r.runs.push_back(0);
  }
  ++r.runs.back();
  ++r.ticks;
  // The same rule by which replay_cursor::next() infers a press. Only a press it could not infer
  // is stored, such as one before a tick that is held like the tick before it, or one released
  // again before the tick.
  const bool implied = held && (r.ticks == 1 || !held_before_);
  if (lift_pending_ && !implied) r.lifts.push_back(r.ticks);
  lift_pending_ = false;
  held_before_ = held;
}

void replay_recorder::take(const game_event& event) {
  switch (event.kind) {
    case event_kind::start:
      record_ = replay_record{};
      record_.level = event.level;
      record_.level_hash = event.level_hash;
      record_.speed = event.given_speed;
      record_.name = event.name;
      record_.build_seed = event.build_seed;
      record_.flight_seed = event.flight_seed;
      started_ = true;
      lift_pending_ = false;
      held_before_ = false;
      answer_waited_ = false;
      break;
    case event_kind::space_down:
      // Kept until the next tick, so several presses between two ticks leave one lift at most.
      lift_pending_ = true;
      break;
    case event_kind::tick:
      if (!started_) break;
      add_tick(event.held);
      last_distance_ = event.distance;
      last_score_ = event.score;
      // A won game may fly on: its outcome is its last end's.
      if (record_.end == replay_end::none) {
        record_.distance = last_distance_;
        record_.score = last_score_;
      }
      break;
    case event_kind::crash:
    case event_kind::win:
      // The outcome takes the distance and score of the last tick heard, not values from this
      // event.
      record_.end = event.kind == event_kind::crash ? replay_end::crash : replay_end::win;
      record_.distance = last_distance_;
      record_.score = last_score_;
      break;
    case event_kind::table:
      if (event.answer == table_answer::waiting) {
        // Nothing is stored yet; the event that brings the answer adds the try.
        answer_waited_ = true;
        break;
      }
      // An answer after a wait came between ticks: kept with the ticks flown by then, so that
      // the flight flown again prints it where the game did.
      record_.answer_ticks.push_back(answer_waited_ ? record_.ticks : 0);
      answer_waited_ = false;
      // The order matters: given up comes before made, and a first table made is kept as made even
      // when the score was entered.
      record_.tries.push_back(event.answer == table_answer::given_up  ? table_try::given_up
                              : event.made                            ? table_try::made
                              : event.answer == table_answer::entered ? table_try::entered
                                                                      : table_try::not_entered);
      // Each answer replaces the place, and a rank outside 1 to 10 becomes 0, the range
      // decode_replay accepts.
      record_.place = event.answer == table_answer::entered && event.rank >= 1 && event.rank <= 10
                          ? event.rank
                          : 0;
      break;
    default:
      break;
  }
}

}  // namespace veltrask
