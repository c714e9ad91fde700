// Costs of the game's hot and heavy paths: one tick, one tunnel frame, loading levels of many
// boxes, one high-score write, reading and walking an hour's replay. The game's trace lines are thrown away; the report goes to
// standard error (and to --benchmark_out when given).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_levels.h"
#include "core/box_index.h"
#include "core/engine.h"
#include "core/highscore.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "format/bytes_hash.h"
#include "format/replay_format.h"
#include "score_entry.h"
#include "shell/shell.h"
#include "tunnel_pilot.h"

namespace veltrask {
namespace {

using bench::work_dir;

// The endless tunnel, built once and flown on by every run of the tick benchmark.
void start_tunnel_flight() {
  static bool started = false;
  if (started) return;
  started = true;
  random_level = 1;
  level_file_name = (work_dir() / "random generated").string();
  generate_level();
  reset_game_state();
  _pause_ = 0;
}

void BM_TunnelTick(benchmark::State& state) {
  start_tunnel_flight();
  for (auto _ : state) {
    // Steady speed, no climb or fall, and a height clear of the next frame's walls and bar.
    _pwr_ = 2.0F;
    pwr = 0.0F;
    spacehold = 1;
    camera.y = testing::clear_height(camera.z + _pwr_);
    run_tick();
  }
  if (_pause_ != 0) state.SkipWithError("the craft crashed");
}
BENCHMARK(BM_TunnelTick);

void BM_GenerateLevelFrames1(benchmark::State& state) {
  start_tunnel_flight();
  for (auto _ : state) generate_level_frames(1);
}
BENCHMARK(BM_GenerateLevelFrames1);

void BM_LoadLevel(benchmark::State& state) {
  const auto boxes = static_cast<int>(state.range(0));
  random_level = 0;
  level_file_name = bench::level_of_boxes(boxes).string();
  for (auto _ : state) {
    loadlevel();
    state.PauseTiming();
    container_first.reset();
    release_box_index();
    level.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * boxes);
}
BENCHMARK(BM_LoadLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One tick of a level file of `boxes` boxes without the 25 ms wait or the drawing, acted on as
// the game does: the flight's move and the collision tests. The flight passes under every box at
// height 0, each tick 2 units further on, around and around the course.
void BM_LevelTick(benchmark::State& state) {
  const auto boxes = static_cast<int>(state.range(0));
  bench::start_level_of_boxes(boxes);
  const float course_end = static_cast<float>(boxes) * 10 + 1000;
  float distance = 0;
  for (auto _ : state) {
    distance = distance + 2 < course_end ? distance + 2 : 0;
    camera = {0, 0, distance - 2};
    _pwr_ = 2.0F;
    pwr = 0.0F;
    spacehold = 1;
    run_tick();
  }
  if (_pause_ != 0) state.SkipWithError("the craft crashed");
  // Memory of the box index for each box of the list (its head included), beside the
  // sizeof(quad_container_t) bytes of the box itself.
  state.counters["index_bytes_per_box"] =
      static_cast<double>(box_index_bytes()) / static_cast<double>(boxes + 1);
  state.counters["box_bytes"] = sizeof(quad_container_t);
  container_first.reset();
  release_box_index();
  level.reset();
}
BENCHMARK(BM_LevelTick)->Arg(0)->Arg(1000)->Arg(100000)->Arg(1000000);

void BM_WriteHighscore(benchmark::State& state) {
  level_file_name = (work_dir() / "table.lvl").string();
  std::filesystem::remove(highscore_file_name(level_file_name));
  std::snprintf(highscorer, sizeof highscorer, "bench");
  testing::enter_score(1000.0F);
  for (auto _ : state) testing::enter_score(500.0F);
}
BENCHMARK(BM_WriteHighscore);

// An hour's flight at 40 ticks a second, space pressed for 5 ticks every 40: read whole and its
// ticks walked, as the game takes them. Its size is given as a counter.
void BM_ReplayHour(benchmark::State& state) {
  replay_record hour;
  hour.level = "gauntlet.lvl";
  hour.level_hash = bytes_hash("gauntlet");
  hour.name = "bench";
  while (hour.ticks < 144000) {
    hour.runs.push_back(35);
    hour.runs.push_back(5);
    hour.ticks += 40;
  }
  const std::string bytes = encode_replay(hour);
  for (auto _ : state) {
    const replay_read read = decode_replay(bytes);
    replay_cursor cursor(*read.record);
    int held = 0;
    while (!cursor.done()) held += cursor.next().held ? 1 : 0;
    benchmark::DoNotOptimize(held);
  }
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReplayHour)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  return veltrask::bench::run_benchmarks();
}
