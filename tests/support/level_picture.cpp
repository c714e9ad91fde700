/*
 * Loads a level through the game's globals and reads its drawn picture back into memory.
 * load_level_file comes first, since level_picture draws whatever level is loaded.
 */
#include "level_picture.h"

#include <GL/gl.h>

#include <cstddef>
#include <string>

#include "core/box_index.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/view.h"
#include "core/view_cull.h"
#include "platform/display.h"

namespace veltrask::testing {

void load_level_file(const std::filesystem::path& path) {
  random_level = 0;
  level_file_name = path.filename().string();
  // The bare file name resolves only from the level's own folder; the process stays there
  // afterwards.
  std::filesystem::current_path(path.parent_path());
  loadlevel();
}

std::vector<unsigned char> level_picture(float distance, float height, bool in_runs) {
  camera = {0, height, distance};
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // The scene moves instead of the eye: height 5 and distance 100 shift it by -5 in y and +100 in
  // z.
  move_scene(0, -camera.y, camera.z);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw_level();
  const std::vector<const quad_container_t*>& boxes = boxes_in_sight(camera.z);
  if (in_runs) {
    draw_boxes(boxes);
  } else {
    for (const quad_container_t* box : boxes) draw_quad(box);  // a call per corner
  }
  glFinish();
  std::vector<unsigned char> pixels(std::size_t{picture_side} * picture_side * 3);
  // Rows must lie end to end, as the buffer holds exactly 600 * 600 * 3 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, picture_side, picture_side, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

}  // namespace veltrask::testing
