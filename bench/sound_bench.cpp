// CPU of one whole tick of the endless tunnel, as the game spends it, without sound and with it:
// the tick at its real 25 ms pace, drawn in a real window with the game's own OpenGL drawing
// (run it in a virtual X server: bench/sound_cost.sh), and with sound the events heard and the
// sound device's mixer running beside it. The CPU counted is the whole process's (every thread:
// the GL driver's, the mixer's), per tick. The game's trace lines are thrown away; the report
// goes to standard error. Then the sound alone: the mixer's and the listener's CPU a tick; and
// what making the sounds adds to the start-up.
#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "bench_levels.h"
#include "core/engine.h"
#include "core/events.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/tick_wait.h"
#include "platform/display.h"
#include "platform/sound/openal_sound.h"
#include "platform/sound/sound_synth.h"
#include "shell/shell.h"
#include "tunnel_pilot.h"

namespace veltrask {
namespace {

// The endless tunnel, built once and flown on by every run.
void start_tunnel_flight() {
  static bool started = false;
  if (started) return;
  started = true;
  random_level = 1;
  level_file_name = (bench::work_dir() / "random generated").string();
  generate_level();
  reset_game_state();
  _pause_ = 0;
}

// Sound off (0) runs first; sound on (1) opens the device for the rest of the process.
void BM_TunnelTickAtPace(benchmark::State& state) {
  start_tunnel_flight();
  if (state.range(0) != 0) start_sound();
  for (auto _ : state) {
    // Steady speed, and a height clear of the next frame's walls and bar; space held, let go
    // every 40 ticks, so that the hum's pitch moves as in a flight.
    _pwr_ = 2.0F;
    pwr = 0.0F;
    spacehold = (state.iterations() / 40) % 2 == 0 ? 1 : 0;
    camera.y = testing::clear_height(camera.z + _pwr_);
    run_tick();
  }
  if (_pause_ != 0) state.SkipWithError("the craft crashed");
}
BENCHMARK(BM_TunnelTickAtPace)
    ->ArgName("sound")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(400)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// What the sound alone costs a tick: the hum playing, the mixer at work, and nothing else but
// the 25 ms wait (the hum's pitch moved every tick, as a flight does).
void BM_SoundAlonePerTick(benchmark::State& state) {
  start_sound();
  tick_report report;
  report.ran = true;
  report.forward_speed = 2.0F;
  for (auto _ : state) {
    ++report.tick;
    report.climb_held = (report.tick / 40) % 2 == 0;
    report.height += report.climb_held ? 0.5F : -0.5F;
    publish_report(report);
    wait_tick();
  }
}
BENCHMARK(BM_SoundAlonePerTick)
    ->Iterations(400)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

// What making the sounds adds to the start-up.
void BM_MakeSounds(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(hum_samples());
    for (int i = 0; i < cue_count; ++i) benchmark::DoNotOptimize(cue_samples(static_cast<cue>(i)));
  }
}
BENCHMARK(BM_MakeSounds)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  using namespace veltrask;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(600, 600);
  window = glutCreateWindow("Veltrask3D sound benchmark");
  set_up_picture();
  resize(600, 600);
  glutDisplayFunc([] {});
  glutMainLoopEvent();  // the window is mapped before the first picture
  return bench::run_benchmarks();
}
