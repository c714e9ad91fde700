// Flights flown again in worker processes: each replay in a fresh process of the windowless
// verifier (verify_main.cpp), so that the game's process-wide state never carries from one flight
// to the next; at most `workers` at once, each within a time bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veltrask::server {

struct verify_settings {
  std::string program;                            // the verifier's path
  int workers = 2;                                // flights flown at once
  std::chrono::milliseconds time_limit{20'000};   // for one flight
  std::chrono::milliseconds queue_limit{30'000};  // for a worker to come free
};

// How the verifier flew a flight.
struct flown_flight {
  std::string end;  // "none", "crash" or "win"
  float distance = 0.0F;
  float score = 0.0F;
  long ticks = 0;
};

enum class verify_failure { none, refused, busy, too_slow, broken };

struct verify_result {
  std::optional<flown_flight> flown;
  verify_failure failure = verify_failure::none;
  std::string reason;  // the verifier's sentence when it refused the flight
};

struct verify_pool {
  verify_settings settings;
  std::mutex lock;
  std::condition_variable freed;
  int busy = 0;  // workers running
};

// Flies `replay` with the game's command line `arguments` (speed, name, level file) in `folder`.
verify_result fly_again(verify_pool& pool, const std::string& replay,
                        const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace veltrask::server
