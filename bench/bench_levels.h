// What the benchmark programs share: a scratch folder, level files of many boxes written with the
// game's own format code, and the run of the benchmarks.
#pragma once

#include <filesystem>

namespace veltrask::bench {

// A scratch folder of this run, made on first use.
std::filesystem::path work_dir();
// Removes the scratch folder and everything in it.
void remove_work_dir();

// A level file of `boxes` coloured boxes, one every 10 units along a course 40 units wide: each
// 2 units deep, across the course and overhead (height 5 to 15), so a flight at height 0 passes
// under every one of them. Written once per run.
std::filesystem::path level_of_boxes(int boxes);

// A level of `boxes` unit cubes 50 to 390 units ahead, 20 across, 20 high (height 0 to 150) and
// as many deep as it takes: all of them within sight from near the start.
std::filesystem::path level_in_view(int boxes);

// Loads the level at `path` as start-up does and unpauses the game.
void start_level(const std::filesystem::path& path);

// Loads that level as start-up does and unpauses the game: the camera at the start, speed 2.
void start_level_of_boxes(int boxes);

// Runs the benchmarks that Initialize left selected, reporting on standard error: the game's
// trace lines on standard output are thrown away. Removes the scratch folder; returns the exit
// status of the program.
int run_benchmarks();

}  // namespace veltrask::bench
