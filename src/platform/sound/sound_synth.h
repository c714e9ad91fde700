// The game's sounds, made in code when the game starts: nothing to download or ship. Mono 16-bit
// samples at `sound_rate`, each at a level that sits well with the others (the hum is played
// quieter still, see openal_sound.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/sound_plan.h"

namespace veltrask {

inline constexpr int sound_rate = 44100;  // samples a second

// The craft's hum: one second that loops without a seam (every partial a whole number of
// cycles long), soft and low, with a slow beat of two close tones so that it never sounds still.
std::vector<std::int16_t> hum_samples();

// One short sound, from its first sample: each begins at its loudest within a few milliseconds
// and fades out to silence.
std::vector<std::int16_t> cue_samples(cue which);

}  // namespace veltrask
