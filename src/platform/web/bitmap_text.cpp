// Text in the browser: WebGL has no raster position and no bitmaps, so the string's place is
// found as OpenGL finds a raster position (GLU's gluProject under the current matrices and
// viewport), and each pixel of its glyphs is drawn as a one-pixel quad there, in the colour set
// before it. The glyphs are those of the X font that GLUT's Helvetica 18 comes from, made into a
// header at build time.
//
// Where the drawing left texturing on (a run of textured boxes is the last thing a frame drew),
// OpenGL textures a bitmap's fragments too, and the native window's GL (Mesa) samples the bound
// texture's smallest mipmap levels for them: the text takes the colour of the texture's average.
// Emscripten's GL cannot say whether texturing is on, so the drawing's glEnable and glDisable of
// it are noted (the link wraps both), and then the glyphs' quads are textured with coordinates
// spread so wide that the GL picks the smallest level as well.
#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <array>
#include <cmath>

#include "helvetica18.h"
#include "platform/display.h"

// The font handle the drawing code names: Emscripten's GLUT declares it but has no bitmap fonts,
// so it is defined here, and the one font it stands for is the header's.
void* glutBitmapHelvetica18 = nullptr;

namespace {

bool texturing = false;  // GL_TEXTURE_2D, as the drawing last set it

}  // namespace

extern "C" {
void __real_glEnable(GLenum cap);
void __real_glDisable(GLenum cap);

void __wrap_glEnable(GLenum cap) {
  if (cap == GL_TEXTURE_2D) texturing = true;
  __real_glEnable(cap);
}

void __wrap_glDisable(GLenum cap) {
  if (cap == GL_TEXTURE_2D) texturing = false;
  __real_glDisable(cap);
}
}

namespace veltrask {

namespace {

// The current matrix `which` as GLU takes it.
std::array<GLdouble, 16> current_matrix(GLenum which) {
  std::array<GLfloat, 16> kept{};
  glGetFloatv(which, kept.data());
  std::array<GLdouble, 16> matrix{};
  for (std::size_t i = 0; i < kept.size(); ++i) matrix[i] = kept[i];
  return matrix;
}

// The window position of (x, y, z) under the current matrices and viewport, or false where
// OpenGL would find the raster position invalid, outside the view volume: then nothing is drawn.
// A point behind the eye of a perspective projection comes out beyond the far side (window z
// over 1), one in the eye's own plane makes gluProject fail.
bool raster_position(float x, float y, float z, const std::array<GLint, 4>& viewport,
                     double& window_x, double& window_y) {
  const std::array<GLdouble, 16> modelview = current_matrix(GL_MODELVIEW_MATRIX);
  const std::array<GLdouble, 16> projection = current_matrix(GL_PROJECTION_MATRIX);
  double window_z = 0;
  if (gluProject(x, y, z, modelview.data(), projection.data(), viewport.data(), &window_x,
                 &window_y, &window_z) != GL_TRUE) {
    return false;
  }
  return window_x >= viewport[0] && window_x <= viewport[0] + viewport[2] &&
         window_y >= viewport[1] && window_y <= viewport[1] + viewport[3] && window_z >= 0 &&
         window_z <= 1;
}

// Texture coordinates a pixel's quad spans: far more than the largest texture's width, so that
// the GL takes the smallest mipmap level.
constexpr GLfloat text_texture_span = 4096.0F;

// The pixels of one glyph with its pen at window pixel (pen_x, base_y), as quads in window
// coordinates.
void add_glyph_pixels(const font::glyph& g, int pen_x, int base_y) {
  for (int row = 0; row < g.rows; ++row) {
    const std::uint32_t bits = font::glyph_rows[g.first_row + row];
    const int y = base_y + g.ascent - 1 - row;
    for (int column = 0; column < g.columns; ++column) {
      if ((bits & (0x80000000U >> column)) == 0) continue;
      const int x = pen_x + g.left + column;
      const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
      for (const auto& corner : corners) {
        if (texturing) {
          glTexCoord2f(static_cast<GLfloat>(corner[0]) * text_texture_span,
                       static_cast<GLfloat>(corner[1]) * text_texture_span);
        }
        glVertex2i(x + corner[0], y + corner[1]);
      }
    }
  }
}

}  // namespace

void renderBitmapString(float x, float y, float z, void* /*font*/, const char* string) {
  std::array<GLint, 4> viewport{};
  glGetIntegerv(GL_VIEWPORT, viewport.data());
  double window_x = 0;
  double window_y = 0;
  if (!raster_position(x, y, z, viewport, window_x, window_y)) return;

  // Window coordinates for the pixels; the scene's matrices are put back afterwards. Bitmaps
  // are not hidden by depth here: nothing else is drawn with the texts.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const GLboolean depth_test = glIsEnabled(GL_DEPTH_TEST);
  glDisable(GL_DEPTH_TEST);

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
