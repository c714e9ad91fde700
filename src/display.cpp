// Drawing with fixed-function OpenGL: the level while flying, only text while paused or over.
#include "display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

#include <cstdint>
#include <vector>

#include "main.h"
#include "view.h"
#include "view_cull.h"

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

// Entries drawn by one call at most: their corner numbers fit an unsigned short.
constexpr int entries_per_draw = 65536 / corners_per_entry;  // 1260

// For a run of entries, the corners to draw in order: entry n's face 0..5, corner 0..3 are
// corners 52n + 0..23 counted from the run's first corner.
const std::vector<GLushort>& run_corners() {
  static const std::vector<GLushort> corners = [] {
    std::vector<GLushort> list;
    list.reserve(std::size_t{entries_per_draw} * 24);
    for (int entry = 0; entry < entries_per_draw; ++entry) {
      for (int corner = 0; corner < 24; ++corner) {
        list.push_back(static_cast<GLushort>(entry * corners_per_entry + corner));
      }
    }
    return list;
  }();
  return corners;
}

// The texture coordinate of every corner number a run uses: by corner of its face, as draw_quad
// gives them.
const std::vector<GLfloat>& run_tex_coords() {
  static const std::vector<GLfloat> coords = [] {
    static constexpr float by_corner[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    std::vector<GLfloat> list;
    list.reserve(std::size_t{entries_per_draw} * corners_per_entry * 2);
    for (int entry = 0; entry < entries_per_draw; ++entry) {
      for (int corner = 0; corner < corners_per_entry; ++corner) {
        list.push_back(by_corner[corner % 4][0]);
        list.push_back(by_corner[corner % 4][1]);
      }
    }
    return list;
  }();
  return coords;
}

// Whether `next` lies right behind `box` in memory and is drawn the same way (same colouring or
// texture), so that both belong to one draw call.
bool continues_run(const quad_container_t* box, const quad_container_t* next) {
  return reinterpret_cast<std::uintptr_t>(next) ==
             reinterpret_cast<std::uintptr_t>(box) + sizeof(quad_container_t) &&
         next->textured == box->textured && (box->textured != 1 || next->texture == box->texture);
}

// Draws `count` entries that lie one after another from `first`, as draw_quad draws each.
void draw_run(const quad_container_t* first, int count) {
  glVertexPointer(3, GL_FLOAT, 0, &first->vertex[0][0][0]);
  if (first->textured == 1) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, first->texture);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, run_tex_coords().data());
  } else {
    glDisable(GL_TEXTURE_2D);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, &first->color[0][0][0]);
  }
  glDrawElements(GL_QUADS, count * 24, GL_UNSIGNED_SHORT, run_corners().data());
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
}

// Where the run of `boxes` that starts at `at` ends: the boxes drawn in one call.
std::size_t run_end(const std::vector<const quad_container_t*>& boxes, std::size_t at) {
  std::size_t end = at + 1;
  while (end < boxes.size() && end - at < entries_per_draw &&
         continues_run(boxes[end - 1], boxes[end])) {
    ++end;
  }
  return end;
}

}  // namespace

// A browser's GL emulation draws a textured array of corners blank, so there a textured box is
// drawn a corner at a time; coloured runs go as arrays everywhere.
#ifdef __EMSCRIPTEN__
constexpr bool textured_runs = false;
#else
constexpr bool textured_runs = true;
#endif

void draw_boxes(const std::vector<const quad_container_t*>& boxes) {
  glEnableClientState(GL_VERTEX_ARRAY);
  for (std::size_t at = 0; at < boxes.size();) {
    if (!textured_runs && boxes[at]->textured == 1) {
      glDisableClientState(GL_VERTEX_ARRAY);
      draw_quad(boxes[at++]);
      glEnableClientState(GL_VERTEX_ARRAY);
      continue;
    }
    const std::size_t end = run_end(boxes, at);
    draw_run(boxes[at], static_cast<int>(end - at));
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
      // a run of them lying one after another in memory at a time.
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
  gluPerspective(45, static_cast<double>(width) / height, 1, 400);
  glMatrixMode(GL_MODELVIEW);
}

}  // namespace veltrask
