// The board's rules that need no store and no network: the day's tunnel seed, the longest flight
// taken, the names and keys it takes, a flight's rate per client address.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "format/replay_format.h"

namespace veltrask::server {

// An hour of flight at 25 ms a tick: the longest flight the board flies again.
inline constexpr std::uint32_t longest_flight_ticks = 144'000;

// The UTC date of `when` ("2026-12-18").
std::string utc_day(std::time_t when);

// The tunnel seed of a UTC day, the same for everyone: both the build's and the flight's seed of
// a daily tunnel flight.
std::uint32_t daily_seed(const std::string& day);

// Why the board will not fly `replay` (its name, its length), or nothing: checked before a flight.
std::optional<std::string> replay_refusal(const replay_record& replay);

// A player key as sent (16 to 128 letters, digits, '-' or '_'): whether it is one.
bool valid_player_key(const std::string& key);

// The SHA-256 of a player key in hex: the store keeps this, never the key.
std::string key_hash(const std::string& key);

// Flights taken per client address a minute: a bucket of `per_minute` that fills again at that
// rate.
struct rate_limit {
  int per_minute = 30;
  struct bucket {
    double tokens = 0.0;
    std::chrono::steady_clock::time_point filled;
  };
  std::mutex lock;
  std::map<std::string, bucket> buckets;
};

// Takes one flight from `address`'s bucket; false when it is empty.
bool take_flight(rate_limit& limit, const std::string& address,
                 std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace veltrask::server
