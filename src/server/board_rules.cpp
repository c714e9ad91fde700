/*
 * Derives the day's name and tunnel seed, checks replays and player keys, and limits how many
 * flights an address may post. The functions work on their arguments alone, except that
 * take_flight changes the shared buckets under the limit's lock. The seed is made from the day's
 * text, so changing the form of either changes which flights match the day.
 */
#include "server/board_rules.h"

#include <openssl/evp.h>

#include <algorithm>

#include "format/bytes_hash.h"

namespace veltrask::server {

std::string utc_day(std::time_t when) {
  std::tm day{};
  gmtime_r(&when, &day);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &day);
  return text;
}

std::uint32_t daily_seed(const std::string& day) {
  const std::uint64_t hash = bytes_hash("veltrask3d tunnel of " + day);
  // Folds the upper half into the lower, so that all 64 bits of the hash bear on the seed.
  return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

std::optional<std::string> replay_refusal(const replay_record& replay) {
  if (replay.ticks > longest_flight_ticks) {
    return "The flight is " + std::to_string(replay.ticks) +
           " ticks long; the board flies at most an hour, " + std::to_string(longest_flight_ticks) +
           " ticks.";
  }
  if (replay.name.empty()) return "The flight has no player's name.";
  const bool control = std::any_of(replay.name.begin(), replay.name.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
    // control characters, refusing accented names.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
  if (control) return "The player's name holds a control character.";
  return std::nullopt;
}

bool valid_player_key(const std::string& key) {
  if (key.size() < 16 || key.size() > 128) return false;
  return std::all_of(key.begin(), key.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::string key_hash(const std::string& key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  constexpr char digits[] = "0123456789abcdef";
  for (unsigned int i = 0; i < size; ++i) {
    // High half first, two digits a byte: 0x3f gives "3f", and a SHA-256 digest gives 64
    // characters.
    hex += digits[digest[i] >> 4];
    hex += digits[digest[i] & 15];
  }
  return hex;
}

bool take_flight(rate_limit& limit, const std::string& address,
                 std::chrono::steady_clock::time_point now) {
  const std::lock_guard<std::mutex> held(limit.lock);
  const double full = limit.per_minute;
  // Forget the full buckets now and then, so that many addresses never grow the map for long.
  if (limit.buckets.size() > 100'000) {
    std::erase_if(limit.buckets, [&](const auto& entry) {
      // After a minute a bucket has refilled completely, so dropping it changes nothing: a new one
      // starts full.
      return now - entry.second.filled > std::chrono::minutes(1);
    });
  }
  auto [at, added] = limit.buckets.try_emplace(address, rate_limit::bucket{full, now});
  rate_limit::bucket& bucket = at->second;
  const double minutes = std::chrono::duration<double>(now - bucket.filled).count() / 60.0;
  // At 6 a minute, 20 seconds give back 2 tokens, and never more than 6 are held.
  bucket.tokens = std::min(full, bucket.tokens + minutes * full);
  // Moved on even when the flight is refused, since the time up to now has already been credited.
  bucket.filled = now;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

}  // namespace veltrask::server
