#include "platform/sound/sound_plan.h"

#include <algorithm>
#include <cmath>

namespace veltrask {

namespace {

constexpr float climb_step = 1.122462F;  // a whole tone up while space is held
constexpr float deepest_dive = 0.75F;    // a fourth down in a steep dive
constexpr float steep_sink = 4.0F;       // scene units a tick: a steep dive
constexpr float fifth = 1.5F;            // the speed's rise at three times the start speed
constexpr float lowest = 0.5F;
constexpr float highest = 2.0F;
// Each tick the hum goes this share of the way to its pitch: it moves on the tick of space and
// glides over a few ticks instead of jumping, which a long flight would make tiring.
constexpr float glide = 0.6F;

float speed_factor(float speed, float start_speed) {
  if (!std::isfinite(speed) || !std::isfinite(start_speed) || speed <= 0 || start_speed <= 0) {
    return 1.0F;
  }
  const float exponent = std::log(fifth) / std::log(3.0F);
  return std::pow(speed / start_speed, exponent);
}

float dive_factor(float sink) {
  if (!(sink > 0)) return 1.0F;  // also a sink that is not a number
  return 1.0F - (1.0F - deepest_dive) * std::min(sink / steep_sink, 1.0F);
}

}  // namespace

float hum_pitch(bool held, float sink, float speed, float start_speed) {
  const float pitch = (held ? climb_step : dive_factor(sink)) * speed_factor(speed, start_speed);
  return std::clamp(pitch, lowest, highest);
}

sound_orders hear(sound_plan& plan, const std::vector<game_event>& events) {
  sound_orders orders;
  for (const game_event& event : events) {
    switch (event.kind) {
      case event_kind::tick: {
        if (event.tick == 1 || plan.start_speed == 0.0F) plan.start_speed = event.speed;
        const float sink = plan.heard_tick ? plan.last_height - event.height : 0.0F;
        const float target = hum_pitch(event.held, sink, event.speed, plan.start_speed);
        plan.hum.pitch = plan.hum.on ? plan.hum.pitch + glide * (target - plan.hum.pitch) : target;
        if (!std::isfinite(plan.hum.pitch)) plan.hum.pitch = 1.0F;
        plan.hum.on = true;
        plan.heard_tick = true;
        plan.last_height = event.height;
        break;
      }
      case event_kind::faster:
        orders.start.push_back(cue::faster);
        break;
      case event_kind::crash:
        orders.start.push_back(cue::crash);
        plan.hum.on = false;
        break;
      case event_kind::win:
        orders.start.push_back(cue::finish);
        plan.hum.on = false;
        break;
      case event_kind::table:
        if (event.answer == table_answer::entered) orders.start.push_back(cue::highscore);
        break;
      case event_kind::pause:
      case event_kind::quit:
      case event_kind::error:
        plan.hum.on = false;
        break;
      case event_kind::start:
      case event_kind::space_down:
      case event_kind::space_up:
      case event_kind::resume:
        break;  // the tick that follows tells what the hum does
    }
  }
  orders.hum = plan.hum;
  return orders;
}

}  // namespace veltrask
