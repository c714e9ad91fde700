// What `check` takes on shipped levels at speed 2, with and without weighing the flight's
// forgiveness: the search of every flight and the first plan alone, or all the candidate plans,
// their centring and the thousand slipped flights. Run <dir>/bench/veltrask_check_bench after
// building the levels.
#include <benchmark/benchmark.h>

#include <string>

#include "check/level_check.h"
#include "source/level_file.h"

namespace {

const char* const levels[] = {"runway", "gates", "canyon", "gauntlet", "mirage"};

void BM_CheckLevel(benchmark::State& state) {
  const std::string name = levels[state.range(0)];
  const veltrask::level_record level =
      veltrask::tool::read_level(std::string(VELTRASK_BUILT_LEVELS) + "/" + name + ".lvl");
  const bool forgiveness = state.range(1) != 0;
  for (auto _ : state) {
    const veltrask::tool::check_result result =
        veltrask::tool::check_level(level, {2.0F, VELTRASK_BUILT_LEVELS, forgiveness});
    benchmark::DoNotOptimize(result.plan);
  }
  state.SetLabel(name + (forgiveness ? ", forgiveness" : ", won or not"));
}
BENCHMARK(BM_CheckLevel)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
