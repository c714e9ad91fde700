// The drawing layer's own functions; `display` itself is declared in view.h.
#pragma once

#include <vector>

#include "core/main.h"

namespace veltrask {

// The picture's OpenGL state, once the window is there: black background, depth test, the
// model-view matrix current.
void set_up_picture();
// The level geometry: the tunnel frames with their bars, or a level file's course box.
void draw_level();
// The six faces of one box, coloured per corner or textured.
void draw_quad(const quad_container_t* cont);
// The boxes in the order given, each as draw_quad draws it, the same corners, colours and texture
// coordinates in the same order; a run of boxes drawn alike (coloured, or with one texture) goes
// to OpenGL as one array of corners in one call.
void draw_boxes(const std::vector<const quad_container_t*>& boxes);
// Text at (x, y, z) under the current matrices, in a GLUT bitmap font.
void renderBitmapString(float x, float y, float z, void* font, const char* string);
// GLUT reshape callback: 45-degree perspective from 1 to 400 units.
void resize(int width, int height);

}  // namespace veltrask
