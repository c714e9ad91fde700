// Cost of drawing one picture of a level file with the game's own OpenGL drawing, in a real
// window (run it in a virtual X server: bench/draw_cost.sh). The camera stands in the middle of
// a course of boxes, one every 10 units; `display` draws the picture and swaps the buffers. The
// game's trace lines are thrown away; the report goes to standard error.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "bench_levels.h"
#include "core/box_index.h"
#include "platform/display.h"
#include "core/main.h"
#include "core/view.h"

namespace veltrask {
namespace {

// Times whole pictures of the loaded level from `camera`, with the scene moved there as the ticks
// would have moved it, then lets the level go.
void draw_from_camera(benchmark::State& state) {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  move_scene(0, -camera.y, camera.z);
  for (auto _ : state) {
    display();
    glFinish();
  }
  container_first.reset();
  release_box_index();
  level.reset();
}

void BM_Draw(benchmark::State& state) {
  const auto boxes = static_cast<int>(state.range(0));
  bench::start_level_of_boxes(boxes);
  // Halfway along the boxes, at the height the flight passes under them.
  camera = {0, 0, static_cast<float>(boxes) * 5};
  draw_from_camera(state);
}
BENCHMARK(BM_Draw)->Arg(0)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every box within sight: the eye at the start, at the middle height of the block of boxes.
void BM_DrawInView(benchmark::State& state) {
  bench::start_level(bench::level_in_view(static_cast<int>(state.range(0))));
  camera = {0, 75, 0};
  draw_from_camera(state);
}
BENCHMARK(BM_DrawInView)->Arg(10000)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  using namespace veltrask;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(600, 600);
  window = glutCreateWindow("Veltrask3D draw benchmark");
  glClearColor(0, 0, 0, 0);
  glEnable(GL_DEPTH_TEST);
  resize(600, 600);
  glutDisplayFunc([] {});
  glutMainLoopEvent();  // the window is mapped before the first picture

  return bench::run_benchmarks();
}
