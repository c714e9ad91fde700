// Texture upload in the browser. Emscripten's GLU has no gluBuild2DMipmaps and WebGL no
// GL_CLAMP: the image goes up as it is (the game's textures are 256 x 256, a power of two, which
// GLU would not scale either), its smaller levels are made by the GL, and coordinates clamp at
// the edge, which for the coordinates 0 and 1 of a box face shows the same picture.
#include "platform/texture_upload.h"

#include <GL/gl.h>

extern "C" void glGenerateMipmap(GLenum target);

namespace veltrask {

namespace {

constexpr GLenum clamp_to_edge = 0x812F;

}  // namespace

void upload_texture_image(const std::vector<unsigned char>& rgb, int width, int height, bool wrap) {
  const GLfloat wrap_mode = wrap ? GL_REPEAT : clamp_to_edge;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_mode);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_mode);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  glGenerateMipmap(GL_TEXTURE_2D);
}

}  // namespace veltrask
