// The player's controls: space climbs, P pauses, U resumes, Q quits.
#pragma once

namespace veltrask {

// GLUT key-press callback. Every key but Q then redraws and runs one tick.
void keyboard(unsigned char key, int x, int y);
// GLUT key-release callback: releasing space stops the climb. Then redraws and runs one tick.
void keyboardup(unsigned char key, int x, int y);

}  // namespace veltrask
