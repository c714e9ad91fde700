// Costs of the game's hot and heavy paths: one tick, one tunnel frame, loading levels of many
// boxes, one high-score write. The game's trace lines are thrown away; the report goes to
// standard error (and to --benchmark_out when given).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "engine.h"
#include "highscore.h"
#include "level_format.h"
#include "loadlevel.h"
#include "main.h"
#include "tunnel_pilot.h"

namespace veltrask {
namespace {

std::filesystem::path work_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veltrask-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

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
    engine();
  }
  if (_pause_ != 0) state.SkipWithError("the craft crashed");
}
BENCHMARK(BM_TunnelTick);

void BM_GenerateLevelFrames1(benchmark::State& state) {
  start_tunnel_flight();
  for (auto _ : state) generate_level_frames(1);
}
BENCHMARK(BM_GenerateLevelFrames1);

// A level file of `boxes` coloured boxes in a row along the course.
std::filesystem::path level_of_boxes(int boxes) {
  std::filesystem::path path = work_dir() / ("boxes-" + std::to_string(boxes) + ".lvl");
  if (std::filesystem::exists(path)) return path;
  const float start[3] = {0, 0, 0};
  std::string bytes;
  put_level_header(bytes, start);
  quad_container_t course{};
  course.min_y = -50;
  course.max_y = 50;
  course.max_z = static_cast<float>(boxes) * 10;
  put_box_body(bytes, course);
  for (int i = 0; i < boxes; ++i) {
    quad_container_t box{};
    box.min_y = -5;
    box.max_y = 5;
    box.min_z = static_cast<float>(i) * 10;
    box.max_z = box.min_z + 2;
    put_box_record(bytes, QUAD_COLOR, box, {});
  }
  write_bytes(path, bytes);
  return path;
}

void BM_LoadLevel(benchmark::State& state) {
  const auto boxes = static_cast<int>(state.range(0));
  random_level = 0;
  level_file_name = level_of_boxes(boxes).string();
  for (auto _ : state) {
    loadlevel();
    state.PauseTiming();
    container_first.reset();
    level.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * boxes);
}
BENCHMARK(BM_LoadLevel)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WriteHighscore(benchmark::State& state) {
  level_file_name = (work_dir() / "table.lvl").string();
  std::filesystem::remove(highscore_file_name(level_file_name));
  std::snprintf(highscorer, sizeof highscorer, "bench");
  writehighscore(1000.0F);
  for (auto _ : state) writehighscore(500.0F);
}
BENCHMARK(BM_WriteHighscore);

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The game traces several lines per tick on standard output: not part of the report.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::ConsoleReporter report(benchmark::ConsoleReporter::OO_Tabular);
  report.SetOutputStream(&std::cerr);
  report.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  std::filesystem::remove_all(veltrask::work_dir());
  return 0;
}
