// Drawing with fixed-function OpenGL: the level while flying, only text while paused or over.
#include "platform/display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <cstring>
#include <vector>

#include "core/main.h"
#include "core/view.h"
#include "core/view_cull.h"

namespace veltrask {

namespace {

void draw_text_line(float x, float y, const char* text) {
  renderBitmapString(x, y, -camera.z - 50, GLUT_BITMAP_HELVETICA_18, text);
}

void draw_pause_text() {
  if (gover != 0 || gwin != 0) {
    glColor3f(1, 1, 0);
    draw_text_line(
        -12, camera.y,
        gover != 0 ? "GaMe OvEr. Press 'Q' to quit." : "Game Over, YOU WON! Congratulations!");
    draw_text_line(-8, camera.y - 2, score);
    if (ghigh != 0) {
      glColor3f(0, 1, 0);
      draw_text_line(-8, camera.y - 4, "NEW HIGHSCORE!");
    }
  } else {
    glColor3f(1, 1, 0);
    draw_text_line(-9, camera.y, "paused - press 'U' to unpause");
  }
}

// Boxes drawn by one call at most: their corners, copied out together, stay a small buffer.
constexpr std::size_t boxes_per_draw = 1024;

// The texture coordinate of each corner of a run of boxes: by corner of its face, as draw_quad
// gives them.
const std::vector<GLfloat>& run_tex_coords() {
  static const std::vector<GLfloat> coords = [] {
    static constexpr float by_corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<GLfloat> list;
    list.reserve(boxes_per_draw * 24 * 2);
    for (std::size_t corner = 0; corner < boxes_per_draw * 24; ++corner) {
      list.push_back(by_corner[corner % 4][0]);
      list.push_back(by_corner[corner % 4][1]);
    }
    return list;
  }();
  return coords;
}

// Whether `next` is drawn the same way as `box` (same colouring or texture), so that both belong
// to one draw call.
bool continues_run(const quad_container_t* box, const quad_container_t* next) {
  return next->textured == box->textured && (box->textured != 1 || next->texture == box->texture);
}

// Where the run of `boxes` that starts at `at` ends: the boxes drawn in one call.
std::size_t run_end(const std::vector<const quad_container_t*>& boxes, std::size_t at) {
  std::size_t end = at + 1;
  while (end < boxes.size() && end - at < boxes_per_draw &&
         continues_run(boxes[end - 1], boxes[end])) {
    ++end;
  }
  return end;
}

// Draws the boxes from `first` up to `last` (a run) as draw_quad draws each: their corners and
// colours copied one after another into arrays, handed to OpenGL in one call.
void draw_run(const quad_container_t* const* first, const quad_container_t* const* last) {
  static std::vector<GLfloat> corners;  // x y z of each corner, box after box
  static std::vector<GLfloat> colours;  // r g b of each corner
  const auto count = static_cast<std::size_t>(last - first);
  const bool textured = (*first)->textured == 1;
  corners.resize(count * 72);
  if (!textured) colours.resize(count * 72);
  for (std::size_t box = 0; box < count; ++box) {
    std::memcpy(&corners[box * 72], &first[box]->vertex[0][0][0], sizeof first[box]->vertex);
    if (!textured) {
      std::memcpy(&colours[box * 72], &first[box]->color[0][0][0], sizeof first[box]->color);
    }
  }
  glVertexPointer(3, GL_FLOAT, 0, corners.data());
  if (textured) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, (*first)->texture);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, run_tex_coords().data());
  } else {
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, colours.data());
  }
  glDrawArrays(GL_QUADS, 0, static_cast<GLsizei>(count * 24));
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

}  // namespace

void set_up_picture() {
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
}

void draw_boxes(const std::vector<const quad_container_t*>& boxes) {
  glEnableClientState(GL_VERTEX_ARRAY);
  for (std::size_t at = 0; at < boxes.size();) {
    const std::size_t end = run_end(boxes, at);
    draw_run(boxes.data() + at, boxes.data() + end);
    at = end;
  }
  glDisableClientState(GL_VERTEX_ARRAY);
}

void draw_quad(const quad_container_t* cont) {
  static constexpr float tex_coord[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  if (cont->textured == 1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, cont->texture);
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; ++face) {
      for (int corner = 0; corner < 4; ++corner) {
        glTexCoord2f(tex_coord[corner][0], tex_coord[corner][1]);
        glVertex3fv(cont->vertex[face][corner]);
      }
    }
    glEnd();
  } else {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; ++face) {
      for (int corner = 0; corner < 4; ++corner) {
        glColor3fv(cont->color[face][corner]);
        glVertex3fv(cont->vertex[face][corner]);
      }
    }
    glEnd();
  }
}

void draw_level() {
  if (random_level == 0) {
    draw_quad(level.get());
    return;
  }
  for (const level_struct* frame = level_first.get(); frame; frame = frame->next.get()) {
    glDisable(GL_TEXTURE_2D);
    glBegin(GL_QUADS);
    for (int face = 0; face < 4; ++face) {
      for (int corner = 0; corner < 4; ++corner) {
        glColor3fv(frame->color);
        glVertex3fv(frame->vertex[face][corner]);
      }
    }
    glEnd();
    if (frame->obstacle) {
      // The bar is drawn flat, in the plane of its last corner.
      glBegin(GL_QUADS);
      for (int corner = 0; corner < 4; ++corner) {
        glColor3f(1, 0, 0);
        glVertex3f(frame->obstacle[corner][X], frame->obstacle[corner][Y], frame->obstacle[3][Z]);
      }
      glEnd();
    }
  }
}

void display() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (_pause_ == 0) {
    draw_level();
    if (random_level == 0) {
      // Boxes wholly behind the eye or beyond the far plane are left out; the rest, in list order,
      // a run of them at a time.
      draw_boxes(boxes_in_sight(camera.z));
    }
  } else {
    draw_pause_text();
  }
  glutSwapBuffers();
}

void place_eye(const position_t& eye, const position_t& centre) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(eye.x, eye.y, eye.z, centre.x, centre.y, centre.z, 0, 1, 0);
}

void move_scene(float x, float y, float z) {
  glTranslatef(x, y, z);
}

void resize(int width, int height) {
  if (height == 0) height = 1;
  // The picture fills the window at any size.
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(field_of_view, static_cast<double>(width) / height, near_plane, far_plane);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace veltrask
