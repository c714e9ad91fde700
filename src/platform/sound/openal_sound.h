// The game's sound through OpenAL (openal-soft natively, Emscripten's Web Audio one in the page):
// a listener of the tick's events that carries out sound_plan.h's orders. Sound never reaches
// the picture, the traces, the files or the tick's pace: without a device, or with one that
// fails, the game plays on in silence and says nothing.
#pragma once

namespace veltrask {

// Opens the default sound device, makes the sounds and listens to the game's events, unless the
// launcher asked for silence in the environment (`mute_variable`): then no device is opened.
// Call it once the command line is read, before the first key.
void start_sound();

// Silences the sound, or lets it be heard again, while the game goes on (the page's control).
void set_sound_muted(bool muted);

// While the game stands paused: rests the sound device (its mixer stops, the game's CPU while
// paused stays near nothing) once the game has been quiet through two calls in a row, the last
// sound played out. True while the platform should call again (every `sound_rest_check`); the
// next sound wakes the device. Where the device cannot rest (the page), always false.
bool rest_sound_when_quiet();
inline constexpr int sound_rest_check_ms = 500;

}  // namespace veltrask
