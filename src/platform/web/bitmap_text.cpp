// Text in the browser: WebGL has no raster position and no bitmaps, so the string's place is
// found as OpenGL finds a raster position, and each pixel of its glyphs is drawn as a one-pixel
// quad there, in the colour set before it. The glyphs are those of the X font that GLUT's
// Helvetica 18 comes from, made into a header at build time.
#include <GL/gl.h>
#include <GL/glut.h>

#include <array>
#include <cmath>

#include "platform/display.h"
#include "helvetica18.h"

// The font handle the drawing code names: Emscripten's GLUT declares it but has no bitmap fonts,
// so it is defined here, and the one font it stands for is the header's.
void* glutBitmapHelvetica18 = nullptr;

namespace veltrask {

namespace {

using matrix = std::array<float, 16>;  // column-major, as OpenGL keeps it
using vector4 = std::array<float, 4>;

vector4 times(const matrix& m, const vector4& v) {
  vector4 out{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) out[row] += m[col * 4 + row] * v[col];
  }
  return out;
}

// The window position of (x, y, z) under the current matrices, or false where OpenGL would find
// the raster position invalid (outside the view volume): then nothing is drawn.
bool raster_position(float x, float y, float z, float& window_x, float& window_y) {
  matrix modelview{};
  matrix projection{};
  std::array<GLint, 4> viewport{};
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
  glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  const vector4 clip = times(projection, times(modelview, {x, y, z, 1.0F}));
  const float w = clip[3];
  if (!(w > 0.0F)) return false;
  for (int i = 0; i < 3; ++i) {
    if (clip[i] < -w || clip[i] > w) return false;
  }
  window_x = static_cast<float>(viewport[0]) +
             (clip[0] / w + 1.0F) * 0.5F * static_cast<float>(viewport[2]);
  window_y = static_cast<float>(viewport[1]) +
             (clip[1] / w + 1.0F) * 0.5F * static_cast<float>(viewport[3]);
  return true;
}

// The pixels of one glyph with its pen at window pixel (pen_x, base_y), as quads in window
// coordinates.
void add_glyph_pixels(const font::glyph& g, int pen_x, int base_y) {
  for (int row = 0; row < g.rows; ++row) {
    const std::uint32_t bits = font::glyph_rows[g.first_row + row];
    const int y = base_y + g.ascent - 1 - row;
    for (int column = 0; column < g.columns; ++column) {
      if ((bits & (0x80000000U >> column)) == 0) continue;
      const int x = pen_x + g.left + column;
      glVertex2i(x, y);
      glVertex2i(x + 1, y);
      glVertex2i(x + 1, y + 1);
      glVertex2i(x, y + 1);
    }
  }
}

}  // namespace

void renderBitmapString(float x, float y, float z, void* /*font*/, const char* string) {
  float window_x = 0.0F;
  float window_y = 0.0F;
  if (!raster_position(x, y, z, window_x, window_y)) return;
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());

  // Window coordinates for the pixels; the scene's matrices are put back afterwards. Bitmaps
  // are neither textured nor hidden by depth here: nothing else is drawn with the texts.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);

  int pen_x = static_cast<int>(std::floor(window_x));
  const int base_y = static_cast<int>(std::floor(window_y));
  glBegin(GL_QUADS);
  for (const char* c = string; *c != '\0'; ++c) {
    const int code = static_cast<unsigned char>(*c);
    if (code < font::first_char || code > font::last_char) continue;
    const font::glyph& g = font::glyphs[code - font::first_char];
    add_glyph_pixels(g, pen_x, base_y);
    pen_x += g.advance;
  }
  glEnd();

  if (depth_test == GL_TRUE) glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

}  // namespace veltrask
