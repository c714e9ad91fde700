// Entry point: reads the command line, opens the window, loads the level and runs GLUT's loop.
#include "main.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "command_line.h"
#include "display.h"
#include "engine.h"
#include "keyboard.h"
#include "loadlevel.h"
#include "view.h"

namespace veltrask {
namespace {

void init() {
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  glMatrixMode(GL_MODELVIEW);
  loadlevel();
  camera = {0.0F, 0.0F, 0.0F};
  std::srand(static_cast<unsigned int>(std::time(nullptr)));
  reset_game_state();
}

void on_display() {
  display();
}
void on_idle() {
  engine();
}

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  using namespace veltrask;
  // Line-buffered even into a file or pipe, so that each trace line shows as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  parse_command_line(argc, argv);

  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(600, 600);
  glutInitWindowPosition(40, 40);
  window = glutCreateWindow("Veltrask3D");

  init();

  glutDisplayFunc(on_display);
  glutKeyboardFunc(keyboard);
  glutKeyboardUpFunc(keyboardup);
  glutIdleFunc(on_idle);
  glutReshapeFunc(resize);
  glutMainLoop();
  return 0;
}
