/*
 * Builds level files in a per-run scratch folder, loads them into the game's globals and runs the
 * registered benchmarks. The two level builders name each file by its layout and box count, so a
 * repeated request returns the file already written. The start functions pass the path to
 * `loadlevel` through `level_file_name`, so it must be set first. `run_benchmarks` comes last,
 * because it deletes the folder the files live in.
 */
#include "bench_levels.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "level_files.h"
#include "core/loadlevel.h"
#include "core/main.h"

namespace veltrask::bench {

std::filesystem::path work_dir() {
  static const std::filesystem::path dir = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "veltrask-bench-XXXXXX").string();
    // `mkdtemp` overwrites the six X's in place, so `pattern` then holds the real folder name.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void remove_work_dir() {
  // The path stays cached after this and the folder is not made again, so no level can be written
  // afterwards.
  std::filesystem::remove_all(work_dir());
}

std::filesystem::path level_of_boxes(int boxes) {
  std::filesystem::path path = work_dir() / ("boxes-" + std::to_string(boxes) + ".lvl");
  if (std::filesystem::exists(path)) return path;
  // The course runs on past the last box: 1000 boxes end at 9992, the course at 11000.
  const float length = static_cast<float>(boxes) * 10 + 1000;
  std::vector<box_record> records;
  records.reserve(static_cast<std::size_t>(boxes));
  for (int i = 0; i < boxes; ++i) {
    const auto near = static_cast<float>(i) * 10;
    records.push_back(colour_record(testing::make_box(-20, 20, 5, 15, near, near + 2)));
  }
  const std::string bytes = level_bytes(
      testing::make_box(-20, 20, -50, 50, 0, length, 0.2F, 0.2F, 0.2F), records);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // Checked after `close`, so that a failed final flush is caught too.
  if (!out) std::abort();
  return path;
}

std::filesystem::path level_in_view(int boxes) {
  std::filesystem::path path = work_dir() / ("view-" + std::to_string(boxes) + ".lvl");
  if (std::filesystem::exists(path)) return path;
  std::vector<box_record> records;
  records.reserve(static_cast<std::size_t>(boxes));
  // Rounds up to whole layers of 400: 401 boxes make 2. Zero boxes make 0 layers, but then the
  // loop that divides by it never runs.
  const int layers = (boxes + 399) / 400;
  for (int i = 0; i < boxes; ++i) {
    const auto x = static_cast<float>(i % 20) * 2 - 20;
    const auto y = static_cast<float>((i / 20) % 20) * 7.5F;
    // `i / 400` is a whole-number layer index: with 10000 boxes (25 layers) the last layer starts
    // at 50 + 340 * 24 / 25 = 376.4.
    const float d = 50 + 340.0F * static_cast<float>(i / 400) / static_cast<float>(layers);
    records.push_back(colour_record(
        testing::make_box(x, x + 1, y, y + 1, d, d + 1, static_cast<float>(i % 20) / 20,
                          static_cast<float>((i / 20) % 20) / 20, 0.6F)));
  }
  const std::string bytes = level_bytes(
      testing::make_box(-20, 20, -1000000, 1000000, 0, 1000, 0.2F, 0.2F, 0.2F), records);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::abort();
  return path;
}

void start_level(const std::filesystem::path& path) {
  random_level = 0;
  level_file_name = path.string();
  _pwr_ = 2.0F;
  loadlevel();
  reset_game_state();
  _pause_ = 0;
}

void start_level_of_boxes(int boxes) {
  random_level = 0;
  level_file_name = level_of_boxes(boxes).string();
  _pwr_ = 2.0F;
  loadlevel();
  reset_game_state();
  _pause_ = 0;
}

int run_benchmarks() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::ConsoleReporter report(benchmark::ConsoleReporter::OO_Tabular);
  // The reporter would otherwise write to standard output, which now goes to `/dev/null`.
  report.SetOutputStream(&std::cerr);
  report.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&report);
  benchmark::Shutdown();
  remove_work_dir();
  return 0;
}

}  // namespace veltrask::bench
