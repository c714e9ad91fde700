// What the deciding code asks of the drawing layer. The game links the OpenGL versions
// (display.cpp); tests link versions that only record what was asked.
#pragma once

#include "core/main.h"

namespace veltrask {

// Draws one picture of the game and swaps the buffers.
void display();

// Tunnel mode: loads the identity into the model-view matrix and sets the view from `eye`
// towards `centre`, y up.
void place_eye(const position_t& eye, const position_t& centre);

// Level-file mode: multiplies the current model-view matrix by a translation.
void move_scene(float x, float y, float z);

}  // namespace veltrask
