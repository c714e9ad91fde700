#include "core/texture.h"

#include <GL/gl.h>

#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/texture_upload.h"

namespace veltrask {

static_assert(std::is_same_v<GLuint, texture_name_t>);

namespace {

// Textures made so far, by file name and form. Levels use one texture file for many boxes; each
// file is read and uploaded once and its boxes share the texture name.
using texture_key = std::tuple<std::string, int, int, int>;  // file name, width, height, wrap
std::map<texture_key, GLuint> textures_made;

}  // namespace

texture_name_t loadtexture(const std::string& filename, int width, int height, int wrap) {
  texture_key key{filename, width, height, wrap != 0 ? 1 : 0};
  if (const auto made = textures_made.find(key); made != textures_made.end()) return made->second;

  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // As an integer: the browser's emulation of these calls takes the mode no other way.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  upload_texture_image(read_texture_file(filename, width, height), width, height, wrap != 0);
  textures_made.emplace(std::move(key), name);
  return name;
}

}  // namespace veltrask
