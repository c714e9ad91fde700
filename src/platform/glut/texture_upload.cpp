/*
 * Sets wrapping and builds mipmaps on whichever 2D texture is bound, so the caller binds first.
 */
#include "platform/texture_upload.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace veltrask {

void upload_texture_image(const std::vector<unsigned char>& rgb, int width, int height, bool wrap) {
  const GLfloat wrap_mode = wrap ? GL_REPEAT : GL_CLAMP;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_mode);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_mode);
  // Reads three bytes per pixel from rgb.
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
}

}  // namespace veltrask
