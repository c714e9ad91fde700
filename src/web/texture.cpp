// Texture upload in the browser. WebGL has no GLU and no GL_CLAMP: the image goes up as it is
// (the game's textures are 256 x 256, a power of two, which GLU would not scale either), its
// smaller levels are made by the GL, and coordinates clamp at the edge, which for the
// coordinates 0 and 1 of a box face shows the same picture.
#include "texture.h"

#include <GL/gl.h>

#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

extern "C" void glGenerateMipmap(GLenum target);

namespace veltrask {

static_assert(std::is_same_v<GLuint, texture_name_t>);

namespace {

constexpr GLenum clamp_to_edge = 0x812F;

// Textures made so far, by file name and form: a texture file named by many boxes is read and
// uploaded once.
using texture_key = std::tuple<std::string, int, int, int>;  // file name, width, height, wrap
std::map<texture_key, GLuint> textures_made;

}  // namespace

texture_name_t loadtexture(const std::string& filename, int width, int height, int wrap) {
  texture_key key{filename, width, height, wrap != 0 ? 1 : 0};
  if (const auto made = textures_made.find(key); made != textures_made.end()) return made->second;

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // Emscripten's emulation takes the environment mode only as an integer.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLfloat wrap_mode = wrap != 0 ? GL_REPEAT : clamp_to_edge;
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap_mode);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap_mode);

  const std::vector<unsigned char> data = read_texture_file(filename, width, height);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, data.data());
  glGenerateMipmap(GL_TEXTURE_2D);
  textures_made.emplace(std::move(key), name);
  return name;
}

void reset_texture_cache() {
  textures_made.clear();
}

}  // namespace veltrask
