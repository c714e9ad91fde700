/*
 * Compares each polled mask with the last: 0, 1, 3, 0 give none, space_down, none, space_up.
 */
#include "core/joystick.h"

namespace veltrask {

joystick_key read_joystick(joystick_buttons& pad, unsigned int buttons) {
  const bool was_down = pad.held != 0;
  const bool down = buttons != 0;
  pad.held = buttons;
  if (down == was_down) return joystick_key::none;
  return down ? joystick_key::space_down : joystick_key::space_up;
}

}  // namespace veltrask
