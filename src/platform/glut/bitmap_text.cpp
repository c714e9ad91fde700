// Text in the window: GLUT's bitmap fonts at a raster position.
#include <GL/glut.h>

#include "platform/display.h"

namespace veltrask {

void renderBitmapString(float x, float y, float z, void* font, const char* string) {
  glRasterPos3f(x, y, z);
  for (const char* c = string; *c != '\0'; ++c) glutBitmapCharacter(font, *c);
}

}  // namespace veltrask
