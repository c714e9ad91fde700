#include "platform/sound/openal_sound.h"

#include <AL/al.h>
#include <AL/alc.h>
#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#else
#include <dlfcn.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "core/events.h"
#include "format/event_format.h"
#include "platform/sound/sound_plan.h"
#include "platform/sound/sound_synth.h"

namespace veltrask {

namespace {

constexpr float hum_gain = 0.2F;  // the hum under the cues: heard, never in the way

// alcDevicePauseSOFT and alcDeviceResumeSOFT of openal-soft's ALC_SOFT_pause_device, asked of the
// device by name (Emscripten's OpenAL has neither them nor the header that declares them).
using device_call = void (*)(ALCdevice* device);

// The device and what plays on it, from start_sound until the process ends.
struct sound_device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  std::array<ALuint, cue_count + 1> buffers{};  // the hum's, then one a cue
  std::array<ALuint, cue_count + 1> sources{};
  bool made_buffers = false;
  bool made_sources = false;
  bool hum_playing = false;
  float hum_pitch = 0.0F;  // as last given to OpenAL
  // Resting the device while the game is quiet (ALC_SOFT_pause_device), where it can.
  device_call pause_device = nullptr;
  device_call resume_device = nullptr;
  bool resting = false;
  bool quiet_once = false;  // the last rest check found nothing playing
  sound_plan plan;
};

sound_device sound;

ALuint hum_source() {
  return sound.sources[0];
}
ALuint cue_source(cue which) {
  return sound.sources[1 + static_cast<int>(which)];
}

#if defined(__EMSCRIPTEN__)
// Emscripten's OpenAL keeps a context's Web Audio context running after the context is
// destroyed; the page starts one game after another, so each closes its own.
EM_JS(void, close_audio_context, (), {
  if (typeof AL != 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx) {
    AL.currentCtx.audioCtx.close();
  }
});
#else
void close_audio_context() {}
#endif

void close_sound() {
  if (sound.context != nullptr) {
    if (sound.made_sources) {
      // One by one: Emscripten's alSourceStopv fails on its own arguments.
      for (const ALuint source : sound.sources) alSourceStop(source);
      alDeleteSources(static_cast<ALsizei>(sound.sources.size()), sound.sources.data());
    }
    if (sound.made_buffers) {
      alDeleteBuffers(static_cast<ALsizei>(sound.buffers.size()), sound.buffers.data());
    }
    close_audio_context();
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(sound.context);
  }
  if (sound.device != nullptr) alcCloseDevice(sound.device);
  sound = sound_device{};
}

void fill_buffer(ALuint buffer, const std::vector<std::int16_t>& samples) {
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(),
               static_cast<ALsizei>(samples.size() * sizeof(std::int16_t)), sound_rate);
}

#if defined(__EMSCRIPTEN__)
bool sound_settings_safe() {
  return true;
}
void quiet_sound_libraries() {}
#else
// The largest settings file openal-soft is let read: real ones are a few KiB.
constexpr off_t settings_limit = off_t{1} << 20;

// Whether every settings file openal-soft reads when the device opens is a regular file of a
// sensible size, or missing: one that is a FIFO would hold the game for good, /dev/zero would
// fill its memory. Looked at with stat only, which opens nothing.
bool sound_settings_safe() {
  std::vector<std::string> files = {"/etc/openal/alsoft.conf"};
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
  for (std::size_t from = 0; from <= list.size();) {
    const std::size_t colon = std::min(list.find(':', from), list.size());
    if (colon > from) files.push_back(list.substr(from, colon - from) + "/alsoft.conf");
    from = colon + 1;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') files.push_back(std::string(home) + "/.alsoftrc");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && *config != '\0') {
    files.push_back(std::string(config) + "/alsoft.conf");
  } else if (home != nullptr && *home != '\0') {
    files.push_back(std::string(home) + "/.config/alsoft.conf");
  }
  if (const char* named = std::getenv("ALSOFT_CONF"); named != nullptr && *named != '\0') {
    files.emplace_back(named);
  }
  for (const std::string& file : files) {
    struct stat info {};
    if (stat(file.c_str(), &info) != 0) continue;  // missing: not read
    if (!S_ISREG(info.st_mode) || info.st_size > settings_limit) return false;
  }
  return true;
}

// ALSA's error handler: says nothing.
void alsa_says_nothing(const char* /*file*/, int /*line*/, const char* /*function*/, int /*error*/,
                       const char* /*format*/, ...) {}

// The sound libraries' own error lines kept off the player's terminal: openal-soft's log level
// (unless the user set one), and ALSA's error handler, through the library openal-soft loads
// itself (the game does not link it). The game says in one line of its own when no device opens.
void quiet_sound_libraries() {
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  using error_handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using set_handler = int (*)(error_handler);
  // Kept loaded for the process's life: openal-soft loads the same library and its handler.
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
  if (alsa == nullptr) return;
  if (auto* set = reinterpret_cast<set_handler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
    set(alsa_says_nothing);
  }
}
#endif

// The one line the game says, among its trace lines, when it plays without sound: only where its
// launcher asks for it (the level tool's `play`, whose log the lines go to, and `replay`); a game
// started otherwise says nothing of it.
void note_no_sound(const char* why) {
  const char* wanted = std::getenv(sound_note_variable);
  if (wanted == nullptr || *wanted == '\0' || std::strcmp(wanted, "0") == 0) return;
  std::cout << "[i] No sound: " << why << "; the game plays without sound." << std::endl;
}

// The device, its sounds and sources; false (and nothing kept) when any of it fails.
bool open_sound() {
  sound.device = alcOpenDevice(nullptr);
  if (sound.device == nullptr) return false;
  sound.context = alcCreateContext(sound.device, nullptr);
  if (sound.context == nullptr || alcMakeContextCurrent(sound.context) != ALC_TRUE) return false;
  alGetError();
  alGenBuffers(static_cast<ALsizei>(sound.buffers.size()), sound.buffers.data());
  if (alGetError() != AL_NO_ERROR) return false;
  sound.made_buffers = true;
  fill_buffer(sound.buffers[0], hum_samples());
  for (int i = 0; i < cue_count; ++i) {
    fill_buffer(sound.buffers[1 + i], cue_samples(static_cast<cue>(i)));
  }
  alGenSources(static_cast<ALsizei>(sound.sources.size()), sound.sources.data());
  if (alGetError() != AL_NO_ERROR) return false;
  sound.made_sources = true;
  for (std::size_t i = 0; i < sound.sources.size(); ++i) {
    const ALuint source = sound.sources[i];
    // Every sound at the listener, as a cockpit hears it: no distance, no direction.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(sound.buffers[i]));
  }
  if (alcIsExtensionPresent(sound.device, "ALC_SOFT_pause_device") == ALC_TRUE) {
    sound.pause_device =
        reinterpret_cast<device_call>(alcGetProcAddress(sound.device, "alcDevicePauseSOFT"));
    sound.resume_device =
        reinterpret_cast<device_call>(alcGetProcAddress(sound.device, "alcDeviceResumeSOFT"));
  }
  alSourcei(hum_source(), AL_LOOPING, AL_TRUE);
  alSourcef(hum_source(), AL_GAIN, hum_gain);
  return alGetError() == AL_NO_ERROR;
}

void play_hum(const hum_orders& hum) {
  if (hum.on && hum.pitch != sound.hum_pitch) {
    alSourcef(hum_source(), AL_PITCH, hum.pitch);
    sound.hum_pitch = hum.pitch;
  }
  if (hum.on != sound.hum_playing) {
    if (hum.on) {
      alSourcePlay(hum_source());
    } else {
      alSourceStop(hum_source());
    }
    sound.hum_playing = hum.on;
  }
}

// Carries out the orders for one report. A failing device makes no error of the game's: OpenAL's
// error flag is left as it is, and the next report tries again.
void hear_events(const std::vector<game_event>& events) {
  const sound_orders orders = hear(sound.plan, events);
  sound.quiet_once = false;
  if (sound.resting && (orders.hum.on || !orders.start.empty())) {
    sound.resume_device(sound.device);
    sound.resting = false;
  }
  play_hum(orders.hum);
  // A cue already playing starts again from its beginning.
  for (const cue which : orders.start) alSourcePlay(cue_source(which));
}

bool muted_by_launcher() {
  const char* value = std::getenv(mute_variable);
  return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

void start_sound() {
  if (muted_by_launcher() || sound.device != nullptr) return;
  if (!sound_settings_safe()) {
    note_no_sound("a sound settings file is not a regular file of at most 1 MiB");
    return;
  }
  quiet_sound_libraries();
  if (!open_sound()) {
    close_sound();
    note_no_sound("no sound device opens");
    return;
  }
  // The mixer's thread is stopped and the device let go before the process ends.
  std::atexit(close_sound);
  listen_to_events(hear_events);
}

bool rest_sound_when_quiet() {
  if (sound.pause_device == nullptr || sound.resume_device == nullptr || sound.resting) {
    return false;
  }
  bool playing = sound.hum_playing;
  for (const ALuint source : sound.sources) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    playing = playing || state == AL_PLAYING;
  }
  if (playing) {
    sound.quiet_once = false;
    return true;
  }
  if (!sound.quiet_once) {
    sound.quiet_once = true;  // the last sound's end may still be in the device's buffers
    return true;
  }
  sound.pause_device(sound.device);
  sound.resting = true;
  return false;
}

void set_sound_muted(bool muted) {
  if (sound.context == nullptr) return;
  alListenerf(AL_GAIN, muted ? 0.0F : 1.0F);
}

}  // namespace veltrask
