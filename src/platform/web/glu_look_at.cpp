// gluLookAt for the browser. Emscripten's own hands the current matrix to its matrix library as
// the eye instead of as the destination, so it leaves the matrix as it was: in the endless
// tunnel the scene and the texts were then seen from the origin, level, wherever the craft
// flew. This one is defined in the program, so the linker takes it instead of Emscripten's, and
// does what GLU does: the current matrix times a rotation that turns the eye's view towards
// -z with `up` towards +y, then times a translation by -eye.
#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>

namespace {

using vector3 = std::array<float, 3>;

vector3 cross(const vector3& a, const vector3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// `v` made one unit long; a zero vector stays zero.
vector3 unit(const vector3& v) {
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length == 0.0F) return v;
  return {v[0] / length, v[1] / length, v[2] / length};
}

}  // namespace

void gluLookAt(GLdouble eye_x, GLdouble eye_y, GLdouble eye_z, GLdouble centre_x, GLdouble centre_y,
               GLdouble centre_z, GLdouble up_x, GLdouble up_y, GLdouble up_z) {
  const vector3 forward =
      unit({static_cast<float>(centre_x - eye_x), static_cast<float>(centre_y - eye_y),
            static_cast<float>(centre_z - eye_z)});
  const vector3 side = unit(cross(
      forward, {static_cast<float>(up_x), static_cast<float>(up_y), static_cast<float>(up_z)}));
  const vector3 up = cross(side, forward);
  // Column-major: the rows of the rotation are side, up and -forward.
  const std::array<GLfloat, 16> rotation = {
      side[0], up[0], -forward[0], 0,  //
      side[1], up[1], -forward[1], 0,  //
      side[2], up[2], -forward[2], 0,  //
      0,       0,     0,           1,
  };
  glMultMatrixf(rotation.data());
  glTranslated(-eye_x, -eye_y, -eye_z);
}
