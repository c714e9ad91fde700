// Makes a replay for the board's tests, as the game would record it: the flight given by its
// runs of space up and down, flown once by the board's own verifier so that its end, distance,
// score and ticks are what the game flies (the runs cut at the end), then written to standard
// output.
//
//   flight_maker VERIFIER LEVELS_DIR LEVEL|tunnel SPEED NAME RUN... [--seed N] [--lie] [--raw]
//
// The tunnel is seeded with today's seed unless --seed gives another. --lie doubles the recorded
// score; --raw writes the runs as given without flying them (a replay of any length).
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "format/bytes_hash.h"
#include "format/file_io.h"
#include "format/replay_format.h"
#include "server/board_rules.h"
#include "server/verify_pool.h"

int main(int argc, char** argv) {
  using namespace veltrask;
  std::vector<std::string> words(argv + 1, argv + argc);
  bool lie = false;
  bool raw = false;
  std::optional<std::uint32_t> seed;
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i] == "--lie") {
      lie = true;
    } else if (words[i] == "--raw") {
      raw = true;
    } else if (words[i] == "--seed" && i + 1 < words.size()) {
      seed = static_cast<std::uint32_t>(std::stoul(words[++i]));
    } else {
      plain.push_back(words[i]);
    }
  }
  if (plain.size() < 6) {
    std::cerr << "flight_maker VERIFIER LEVELS_DIR LEVEL|tunnel SPEED NAME RUN... [--seed N] "
                 "[--lie] [--raw]\n";
    return 2;
  }
  replay_record replay;
  replay.speed = plain[3];
  replay.name = plain[4];
  replay.when = std::time(nullptr);
  std::vector<std::string> arguments = {replay.speed, replay.name};
  if (plain[2] == "tunnel") {
    const std::uint32_t day_seed = server::daily_seed(server::utc_day(std::time(nullptr)));
    replay.build_seed = replay.flight_seed = seed.value_or(day_seed);
  } else {
    replay.level = plain[2] + ".lvl";
    const std::optional<std::uint64_t> hash = file_bytes_hash(plain[1] + "/" + replay.level);
    if (!hash) {
      std::cerr << "flight_maker: no level " << replay.level << " in " << plain[1] << "\n";
      return 2;
    }
    replay.level_hash = hash;
    arguments.push_back(replay.level);
  }
  for (std::size_t i = 5; i < plain.size(); ++i) {
    replay.runs.push_back(static_cast<std::uint32_t>(std::stoul(plain[i])));
    replay.ticks += replay.runs.back();
  }
  if (!raw) {
    server::verify_pool pool;
    pool.settings.program = plain[0];
    server::verify_result flown = fly_again(pool, encode_replay(replay), arguments, plain[1]);
    // The runs are a plan that may outlast the flight: the game refuses ticks past a crash and
    // says at which tick the flight ended, so the plan is cut there and flown once more.
    constexpr std::string_view past_end = "ticks past the end of its flight at tick ";
    if (const std::size_t at = flown.reason.find(past_end);
        !flown.flown && at != std::string::npos) {
      std::uint32_t left =
          static_cast<std::uint32_t>(std::stoul(flown.reason.substr(at + past_end.size())));
      replay.ticks = left;
      std::vector<std::uint32_t> runs;
      for (const std::uint32_t run : replay.runs) {
        if (left == 0) break;
        runs.push_back(std::min(run, left));
        left -= runs.back();
      }
      replay.runs = runs;
      flown = fly_again(pool, encode_replay(replay), arguments, plain[1]);
    }
    if (!flown.flown) {
      std::cerr << "flight_maker: the verifier did not fly it: " << flown.reason << "\n";
      return 1;
    }
    // The runs cut at the flight's end, so that the replay holds no tick it did not fly.
    std::uint32_t left = static_cast<std::uint32_t>(flown.flown->ticks);
    std::vector<std::uint32_t> runs;
    for (const std::uint32_t run : replay.runs) {
      if (left == 0 && !runs.empty()) break;
      runs.push_back(std::min(run, left));
      left -= runs.back();
    }
    replay.runs = runs;
    replay.ticks = static_cast<std::uint32_t>(flown.flown->ticks);
    replay.end = flown.flown->end == "crash" ? replay_end::crash
                 : flown.flown->end == "win" ? replay_end::win
                                             : replay_end::none;
    replay.distance = flown.flown->distance;
    replay.score = flown.flown->score;
  }
  if (lie) replay.score *= 2.0F;
  const std::string bytes = encode_replay(replay);
  return write_all(STDOUT_FILENO, bytes) ? 0 : 1;
}
