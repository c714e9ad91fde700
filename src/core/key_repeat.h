// Tells a held key's repeats from real presses when the window system sends repeats as presses
// alone, with no release between them: X does so once the game asks for detectable auto-repeat.
#pragma once

namespace veltrask {

// The key the player pressed last and has not let go of. X repeats only the key pressed last,
// so a press of any other key is real, and it also ends the earlier key's repeats.
struct key_repeats {
  int held = -1;  // that key, letters folded to lower case; -1 when none is held
};

// Records a press; returns true when it is only a repeat of the key already held, which the
// game drops (no effect, no tick).
bool is_key_repeat(key_repeats& keys, unsigned char key);
// Records a release: the key is no longer held, and its next press is a real one.
void note_key_release(key_repeats& keys, unsigned char key);

}  // namespace veltrask
