// Drawing with fixed-function OpenGL: the level while flying, only text while paused or over.
#include "display.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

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

}  // namespace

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
      // Boxes wholly behind the eye or beyond the far plane are left out; the rest, in list order.
      for (const quad_container_t* box : boxes_in_sight(camera.z)) draw_quad(box);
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
