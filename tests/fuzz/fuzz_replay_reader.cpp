// The replay reader on any bytes: it refuses with a reason or reads a replay, never reads past
// its input and never holds much more than it. A replay it reads is written back to bytes that
// read back to the same replay, and its ticks walk out to the count it gives, each lift on a
// tick of the flight.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "format/replay_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrask;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const replay_read read = decode_replay(bytes);
  if (!read.record) {
    if (read.refusal.empty()) std::abort();
    return 0;
  }
  const replay_record& r = *read.record;
  if (r.runs.size() > size || r.lifts.size() * 4 > size || r.tries.size() > size) std::abort();
  const replay_read again = decode_replay(encode_replay(r));
  if (!again.record) std::abort();
  const replay_record& s = *again.record;
  if (s.level != r.level || s.level_hash != r.level_hash || s.speed != r.speed ||
      s.name != r.name || s.build_seed != r.build_seed || s.flight_seed != r.flight_seed ||
      s.when != r.when || s.end != r.end || s.place != r.place || s.ticks != r.ticks ||
      s.runs != r.runs || s.lifts != r.lifts || s.tries != r.tries) {
    std::abort();
  }
  replay_cursor cursor(r);
  std::uint32_t lifted_unheld = 0;
  while (!cursor.done()) {
    const replay_tick tick = cursor.next();
    if (tick.lifted && !tick.held) ++lifted_unheld;
  }
  if (cursor.ticks_taken() != r.ticks || lifted_unheld > r.lifts.size()) std::abort();
  return 0;
}
