// A long flight through the endless tunnel: 100,000 ticks of the real tick code (with the wait
// taken out) must keep streaming the tunnel, keep memory flat and keep the score counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/engine.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "quiet_stdout.h"
#include "shell/shell.h"
#include "temp_dir.h"
#include "tunnel_frames.h"
#include "tunnel_pilot.h"

// Every allocation through `new` in this program is counted, so that the test can watch the
// memory the game holds while it flies.
namespace {

long long live_blocks = 0;  // blocks handed out by `new` and not yet deleted
long long live_bytes = 0;   // their sizes as asked for

// Each block carries the size asked for in front of it, so that a release knows what it gives
// back.
constexpr std::size_t block_header = alignof(std::max_align_t);

void* acquire(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(block_header + size));
  if (block == nullptr) throw std::bad_alloc();
  std::memcpy(block, &size, sizeof size);
  ++live_blocks;
  live_bytes += static_cast<long long>(size);
  return block + block_header;
}

void release(void* user) noexcept {
  if (user == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(user) - block_header;
  std::size_t size = 0;
  std::memcpy(&size, block, sizeof size);
  --live_blocks;
  live_bytes -= static_cast<long long>(size);
  std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
  return acquire(size);
}
void* operator new[](std::size_t size) {
  return acquire(size);
}
void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t /*size*/) noexcept {
  release(block);
}

namespace veltrask {
namespace {

constexpr int flight_ticks = 100000;
constexpr int sample_every = 1000;

const level_struct& last_frame() {
  const level_struct* frame = level_first.get();
  while (frame->next) frame = frame->next.get();
  return *frame;
}

struct sample {
  long long blocks;
  long long bytes;
};

TEST(LongFlight, TunnelStreamsWithFlatMemoryAndACountingScore) {
  testing::temp_dir dir;
  random_level = 1;
  level_file_name = "random generated";
  std::srand(7);
  generate_level();
  reset_game_state();
  _pause_ = 0;

  std::vector<sample> samples;
  samples.reserve(flight_ticks / sample_every);  // its own growth must not show in the samples
  int previous_score = -1;
  bool speed_rose = false;
  int failed_tick = -1;
  const char* failure = nullptr;
  {
    const testing::quiet_stdout quiet;
    for (int tick = 1; tick <= flight_ticks && failure == nullptr; ++tick) {
      // Steady speed and height, clear of the walls and the bar of the frame ahead.
      _pwr_ = 2.0F;
      pwr = 0.0F;
      spacehold = 1;
      camera.y = testing::clear_height(camera.z + _pwr_);
      run_tick();
      failed_tick = tick;

      const float(&head)[4][3] = level_first->vertex[0];
      int shown = -1;
      if (_pause_ != 0) {
        failure = "the craft crashed";
      } else if (testing::tunnel_frames().size() != tunnel_length) {
        failure = "the tunnel does not hold 50 frames";
      } else if (!(head[0][Z] >= -camera.z && -camera.z > head[3][Z])) {
        failure = "the nearest frame is not the one the camera is in";
      } else if (last_frame().vertex[0][3][Z] != head[3][Z] - 490) {
        failure = "the tunnel does not end 490 units beyond the nearest frame";
      } else if (std::sscanf(score, "Score: %d", &shown) != 1) {
        failure = "the score text is not a score";
      } else if (!speed_rose && shown <= previous_score) {
        failure = "the score did not count up";
      }
      // A tick that raised the speed shows a score that the next tick, back at the held speed,
      // does not reach.
      speed_rose = _pwr_ != 2.0F;
      previous_score = shown;
      if (tick % sample_every == 0) samples.push_back({live_blocks, live_bytes});
    }
  }
  ASSERT_EQ(failure, nullptr) << failure << " at tick " << failed_tick;
  EXPECT_FLOAT_EQ(camera.z, 2.0F * flight_ticks);

  // The first sample has the tunnel built and the flight under way. From then on what the game
  // holds may vary only by the bars among the 50 frames (one 48-byte block each).
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(flight_ticks / sample_every));
  const auto [fewest, most] =
      std::minmax_element(samples.begin(), samples.end(),
                          [](const sample& a, const sample& b) { return a.blocks < b.blocks; });
  EXPECT_LE(most->blocks - fewest->blocks, 10)
      << "blocks held: " << fewest->blocks << " to " << most->blocks;
  const auto [least, largest] =
      std::minmax_element(samples.begin(), samples.end(),
                          [](const sample& a, const sample& b) { return a.bytes < b.bytes; });
  EXPECT_LE(largest->bytes - least->bytes, 512)
      << "bytes held: " << least->bytes << " to " << largest->bytes;
}

}  // namespace
}  // namespace veltrask
