// What the game sounds like, decided from the tick's events alone: which short sound starts on a
// report, and how the craft's hum plays (on or off, its pitch). No sound device here: the mains'
// OpenAL layer (openal_sound.h) carries the orders out, and tests read them directly.
#pragma once

#include <vector>

#include "format/event_format.h"

namespace veltrask {

// The short sounds, each made once at start-up (sound_synth.h).
enum class cue {
  faster,     // the forward speed rose at a distance mark
  crash,      // the craft hit something
  finish,     // the far end of a level's course
  highscore,  // the score went into the ten-best table
};
inline constexpr int cue_count = 4;

// How the hum plays after a report.
struct hum_orders {
  bool on = false;     // heard while the game runs; silent while paused, at an end, after Q
  float pitch = 1.0F;  // playback rate of the hum's loop: 1 at the start, above while climbing
                       // and with the speed, below in a dive
};

// What to do after one report's events.
struct sound_orders {
  std::vector<cue> start;  // cues to start now, in the order of their events
  hum_orders hum;
};

// What the planner remembers between reports.
struct sound_plan {
  hum_orders hum;            // as last ordered
  bool heard_tick = false;   // a tick came since the hum started: `last_height` holds
  float last_height = 0.0F;  // the craft's height after the last tick (scene units)
  float start_speed = 0.0F;  // forward speed of the game's first tick, the hum's reference
};

// The hum's pitch for a tick: up a whole tone while space is held (the climb), down as far as a
// fourth as the dive steepens (`sink`: scene units the craft fell in the tick), and up with the
// forward speed against `start_speed` (a fifth at three times the start speed). Kept within
// [0.5, 2] whatever the numbers: a speed from the command line may be anything.
float hum_pitch(bool held, float sink, float speed, float start_speed);

// The orders for one report's events (or one table answer): they start on this report.
sound_orders hear(sound_plan& plan, const std::vector<game_event>& events);

}  // namespace veltrask
