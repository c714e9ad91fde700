// What the game sounds like, from its events: which sound starts on which report, how the hum
// follows space, the dive and the speed, and the sounds made at start-up.
#include "platform/sound/sound_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "format/event_format.h"
#include "platform/sound/sound_synth.h"

namespace veltrask {
namespace {

// Feeds hand-built event reports to a sound_plan through hear and checks the orders that come
// back: the cues to start and the hum's state and pitch. A plan carries state from one report to
// the next, so each test uses its own plan and the order of the hear calls matters. The later
// tests need no plan: they measure the generated samples directly, for loudness, length and a
// clean loop.
game_event event_of(event_kind kind) {
  game_event event;
  event.kind = kind;
  return event;
}

// The height is a position, not a change, so a climb or dive shows only across successive ticks.
// The default speed of 2 serves as the start speed in these tests.
game_event tick(long n, bool held, float height, float speed = 2.0F) {
  game_event event = event_of(event_kind::tick);
  event.tick = n;
  event.held = held;
  event.height = height;
  event.speed = speed;
  return event;
}

game_event table(table_answer answer) {
  game_event event = event_of(event_kind::table);
  event.answer = answer;
  return event;
}

// The starts are compared as a whole vector, so their order and number count: a rise and a crash
// in one report must give faster, then crash.
struct cue_case {
  std::string what;
  std::vector<game_event> events;  // one report, after a first tick that started the hum
  std::vector<cue> starts;
  bool hum_on;
};

TEST(SoundPlan, EachEventStartsItsSoundOnItsOwnReport) {
  const cue_case cases[] = {
      {"a plain tick", {tick(2, false, 0)}, {}, true},
      {"a speed rise", {tick(2, false, 0), event_of(event_kind::faster)}, {cue::faster}, true},
      {"a crash", {tick(2, false, 0), event_of(event_kind::crash)}, {cue::crash}, false},
      {"a win", {tick(2, false, 0), event_of(event_kind::win)}, {cue::finish}, false},
      {"a faster crash",
       {tick(2, false, 0), event_of(event_kind::faster), event_of(event_kind::crash)},
       {cue::faster, cue::crash},
       false},
      {"the table took the score", {table(table_answer::entered)}, {cue::highscore}, true},
      {"the table beat the score", {table(table_answer::not_entered)}, {}, true},
      {"the table is held", {table(table_answer::waiting)}, {}, true},
      {"the table was given up", {table(table_answer::given_up)}, {}, true},
      {"P", {event_of(event_kind::pause)}, {}, false},
      {"Q", {event_of(event_kind::quit)}, {}, false},
      {"an error", {event_of(event_kind::error)}, {}, false},
      {"space held, no tick yet", {event_of(event_kind::space_down)}, {}, true},
  };
  for (const cue_case& c : cases) {
    sound_plan plan;
    // Every case needs a hum already running, otherwise an expected silence would prove nothing
    // about its events.
    ASSERT_TRUE(hear(plan, {event_of(event_kind::resume), tick(1, false, 0)}).hum.on);
    const sound_orders orders = hear(plan, c.events);
    EXPECT_EQ(orders.start, c.starts) << c.what;
    EXPECT_EQ(orders.hum.on, c.hum_on) << c.what;
  }
}

TEST(SoundPlan, TheHumIsSilentUntilTheFirstTickAndAfterAPauseUntilTheNext) {
  sound_plan plan;
  EXPECT_FALSE(hear(plan, {event_of(event_kind::space_down)}).hum.on) << "paused at the start";
  EXPECT_TRUE(hear(plan, {event_of(event_kind::resume), tick(1, true, 0.5F)}).hum.on);
  EXPECT_FALSE(hear(plan, {event_of(event_kind::pause)}).hum.on);
  // A table answer can arrive after the pause, and without a tick it must not bring the hum back.
  EXPECT_FALSE(hear(plan, {table(table_answer::entered)}).hum.on);
  EXPECT_TRUE(hear(plan, {event_of(event_kind::resume), tick(2, true, 1.0F)}).hum.on);
}

// A flight at speed 2: level, then space held, let go, and a dive that steepens tick by tick.
TEST(SoundPlan, TheHumRisesOnTheTickOfSpaceAndFallsThroughTheDive) {
  sound_plan plan;
  const float level = hear(plan, {event_of(event_kind::resume), tick(1, false, 0)}).hum.pitch;
  EXPECT_FLOAT_EQ(level, 1.0F);

  const float climb = hear(plan, {event_of(event_kind::space_down), tick(2, true, 0.5F)}).hum.pitch;
  EXPECT_GT(climb, level) << "not on the tick of the key";
  float held = climb;
  // Heights run from 1.5 to 3.5, half a unit a tick, giving the pitch several ticks to settle
  // before it is measured.
  for (long n = 3; n < 8; ++n) held = hear(plan, {tick(n, true, 0.5F * n)}).hum.pitch;
  EXPECT_NEAR(held, 1.122F, 0.01F) << "a whole tone up while climbing";

  // The height still rises here, from 3.5 to 4.5, so the lower pitch must come from the release
  // and not from sinking.
  const float let_go = hear(plan, {event_of(event_kind::space_up), tick(8, false, 4.5F)}).hum.pitch;
  EXPECT_LT(let_go, held) << "not on the tick of the release";
  float height = 4.5F;
  float sink = 0.0F;
  float previous = let_go;
  for (long n = 9; n < 60; ++n) {
    // The fall per tick grows from 0.2 to 10.2 over these 51 ticks, which makes the dive steep
    // enough to reach the lowest pitch expected below.
    sink += 0.2F;
    height -= sink;
    const float pitch = hear(plan, {tick(n, false, height)}).hum.pitch;
    // Equal pitches are allowed because the hum may stop falling before the dive ends.
    EXPECT_LE(pitch, previous) << "tick " << n;
    previous = pitch;
  }
  EXPECT_NEAR(previous, 0.75F, 0.01F) << "a fourth down in a steep dive";
}

TEST(SoundPlan, TheHumRisesWithTheSpeed) {
  sound_plan plan;
  hear(plan, {tick(1, false, 0, 2.0F)});
  float pitch = 0;
  // Speed jumps from 2 to 6 after the first tick; only the last of these 18 pitches is checked, so
  // a gradual rise passes too.
  for (long n = 2; n < 20; ++n) pitch = hear(plan, {tick(n, false, 0, 6.0F)}).hum.pitch;
  EXPECT_NEAR(pitch, 1.5F, 0.01F) << "a fifth up at three times the start speed";
}

TEST(SoundPlan, TheHumsPitchStaysPlayableWhateverTheNumbers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float numbers[] = {nan, inf, -inf, 0.0F, -3.0F, 1e-30F, 1e30F, 2.0F};
  for (const float speed : numbers) {
    for (const float start : numbers) {
      for (const float sink : {nan, inf, -inf, 0.0F, 1e30F}) {
        for (const bool held : {false, true}) {
          const float pitch = hum_pitch(held, sink, speed, start);
          // A NaN pitch fails both comparisons, so it is caught along with values out of range.
          EXPECT_TRUE(pitch >= 0.5F && pitch <= 2.0F)
              << pitch << " at speed " << speed << " from " << start << " sink " << sink;
        }
      }
    }
  }
  sound_plan plan;
  // Tick 2 has a NaN height and tick 3 an infinite speed; tick 4 is ordinary again and shows
  // whether a bad number lingers in the plan.
  for (long n = 1; n < 5; ++n) {
    const float pitch =
        hear(plan, {tick(n, false, n == 2 ? nan : 0.0F, n == 3 ? inf : 2.0F)}).hum.pitch;
    EXPECT_TRUE(pitch >= 0.5F && pitch <= 2.0F) << pitch << " on tick " << n;
  }
}

// --- the sounds -----------------------------------------------------------------------------

int loudest(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to) {
  int level = 0;
  // The end is clamped to the buffer, and an empty range gives 0.
  for (std::size_t i = from; i < std::min(to, samples.size()); ++i) {
    level = std::max(level, std::abs(static_cast<int>(samples[i])));
  }
  return level;
}

TEST(SoundSynth, TheHumLoopsWithoutASeam) {
  const std::vector<std::int16_t> hum = hum_samples();
  ASSERT_EQ(hum.size(), static_cast<std::size_t>(sound_rate));
  // Across the loop's seam the wave moves no more than it does between any two samples.
  int step = 0;
  for (std::size_t i = 1; i < hum.size(); ++i) step = std::max(step, std::abs(hum[i] - hum[i - 1]));
  EXPECT_LE(std::abs(hum.front() - hum.back()), step);
  // An all-zero buffer would pass the seam check with 0 against 0, so loudness is required as
  // well.
  EXPECT_GT(loudest(hum, 0, hum.size()), 20000);
}

TEST(SoundSynth, EachCueIsLoudFromItsStartAndEndsInSilence) {
  for (const cue which : {cue::faster, cue::crash, cue::finish, cue::highscore}) {
    const std::vector<std::int16_t> samples = cue_samples(which);
    const int name = static_cast<int>(which);
    // The length is asserted first because the subtraction of 10 below would wrap around on a
    // shorter buffer.
    ASSERT_GT(samples.size(), static_cast<std::size_t>(sound_rate / 10)) << name;
    ASSERT_LT(samples.size(), static_cast<std::size_t>(sound_rate)) << name << ": short";
    const int peak = loudest(samples, 0, samples.size());
    const std::size_t ten_ms = sound_rate / 100;
    EXPECT_GT(loudest(samples, 0, ten_ms), peak / 2) << name << " starts late";
    // With a peak of 25000, the last ten samples must stay below 250.
    EXPECT_LT(loudest(samples, samples.size() - 10, samples.size()), peak / 100)
        << name << " is cut off";
  }
  EXPECT_GT(loudest(cue_samples(cue::crash), 0, 441), 25000) << "the crash is the loudest";
}

}  // namespace
}  // namespace veltrask
