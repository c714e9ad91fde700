#include "platform/sound/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace veltrask {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Samples in `seconds`.
std::size_t samples_in(double seconds) {
  return static_cast<std::size_t>(seconds * sound_rate);
}

// A note: a sine and two soft overtones, rising over `attack` seconds and fading with a time
// constant `fade`, laid into `out` from sample `at` on.
void add_note(std::vector<double>& out, std::size_t at, double frequency, double length,
              double attack, double fade, double level) {
  const std::size_t count = samples_in(length);
  for (std::size_t i = 0; i < count && at + i < out.size(); ++i) {
    const double t = static_cast<double>(i) / sound_rate;
    const double rise = std::min(1.0, t / attack);
    const double fall = std::exp(-t / fade);
    // The last 5 ms go to zero, so that a note cut at its end does not click.
    const double tail = std::min(1.0, (length - t) / 0.005);
    const double phase = two_pi * frequency * t;
    const double tone = std::sin(phase) + 0.3 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase);
    out[at + i] += level * rise * fall * tail * tone;
  }
}

// `wave` as 16-bit samples, scaled so that its loudest sample is `peak` of full scale.
std::vector<std::int16_t> to_samples(const std::vector<double>& wave, double peak) {
  double loudest = 0;
  for (const double sample : wave) loudest = std::max(loudest, std::abs(sample));
  const double scale = loudest > 0 ? peak * 32767.0 / loudest : 0.0;
  std::vector<std::int16_t> samples(wave.size());
  std::transform(wave.begin(), wave.end(), samples.begin(), [scale](double sample) {
    return static_cast<std::int16_t>(std::lround(std::clamp(sample * scale, -32767.0, 32767.0)));
  });
  return samples;
}

// Two quick rising notes a fifth apart: a light mark, not an alarm.
std::vector<double> faster_wave() {
  std::vector<double> wave(samples_in(0.2));
  add_note(wave, 0, 880, 0.09, 0.004, 0.05, 1.0);
  add_note(wave, samples_in(0.08), 1320, 0.12, 0.004, 0.06, 0.8);
  return wave;
}

// A dull thud: low-passed noise and a falling low tone, loudest in its first milliseconds.
std::vector<double> crash_wave() {
  std::vector<double> wave(samples_in(0.7));
  std::minstd_rand noise(27);  // its own generator: the tunnel's rand() sequence stays the game's
  std::uniform_real_distribution<double> spread(-1.0, 1.0);
  double smooth = 0;
  double phase = 0;
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = static_cast<double>(i) / sound_rate;
    const double rise = std::min(1.0, t / 0.001);
    smooth += 0.12 * (spread(noise) - smooth);
    phase += two_pi * (70.0 * std::exp(-t / 0.3) + 30.0) / sound_rate;
    const double tail = std::min(1.0, (0.7 - t) / 0.01);
    wave[i] =
        rise * tail * (2.5 * smooth * std::exp(-t / 0.12) + std::sin(phase) * std::exp(-t / 0.2));
  }
  return wave;
}

// A major arpeggio that rings out on its top note.
std::vector<double> finish_wave() {
  std::vector<double> wave(samples_in(0.95));
  const double notes[] = {523.25, 659.25, 783.99, 1046.5};
  for (int i = 0; i < 4; ++i) {
    const double length = i == 3 ? 0.6 : 0.2;
    add_note(wave, samples_in(0.11 * i), notes[i], length, 0.005, i == 3 ? 0.25 : 0.12, 1.0);
  }
  return wave;
}

// A brighter run up and a repeated top note: the table has the player in it.
std::vector<double> highscore_wave() {
  std::vector<double> wave(samples_in(0.92));
  const double notes[] = {783.99, 1046.5, 1318.5, 1568.0, 1318.5, 1568.0};
  for (int i = 0; i < 6; ++i) {
    const double length = i == 5 ? 0.5 : 0.14;
    add_note(wave, samples_in(0.08 * i), notes[i], length, 0.004, i == 5 ? 0.2 : 0.07, 0.9);
  }
  return wave;
}

}  // namespace

std::vector<std::int16_t> hum_samples() {
  std::vector<double> wave(static_cast<std::size_t>(sound_rate));
  for (std::size_t i = 0; i < wave.size(); ++i) {
    const double t = static_cast<double>(i) / sound_rate;
    // 110 Hz and 111 Hz beat once a second; the overtones are few and soft: no edge to tire of.
    wave[i] = std::sin(two_pi * 110 * t) + 0.6 * std::sin(two_pi * 111 * t) +
              0.3 * std::sin(two_pi * 220 * t) + 0.08 * std::sin(two_pi * 330 * t);
  }
  return to_samples(wave, 0.9);
}

std::vector<std::int16_t> cue_samples(cue which) {
  switch (which) {
    case cue::faster:
      return to_samples(faster_wave(), 0.35);
    case cue::crash:
      return to_samples(crash_wave(), 0.9);
    case cue::finish:
      return to_samples(finish_wave(), 0.6);
    case cue::highscore:
      return to_samples(highscore_wave(), 0.6);
  }
  return {};
}

}  // namespace veltrask
