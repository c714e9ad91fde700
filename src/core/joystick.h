// A game controller flies with any of its buttons: a button held is space held. GLUT polls the
// pad and reports the buttons down as a mask; the first button down is a press of space, the last
// one let go its release, so that a pad's press is a key press for the tick and its trace.
#pragma once

namespace veltrask {

// The pad as the last poll found it.
struct joystick_buttons {
  unsigned int held = 0;  // the buttons down, one bit each
};

// The key a poll means: nothing, a press of space or its release.
enum class joystick_key { none, space_down, space_up };

// Records the mask `buttons` of one poll and returns the key it means: space down when buttons
// go down with none held before, space up when the last is let go, nothing otherwise (another
// button joining or leaving while one stays down changes nothing).
joystick_key read_joystick(joystick_buttons& pad, unsigned int buttons);

}  // namespace veltrask
