// The store keeps what the judge found: every flight the server flew again and answered, the
// names and the keys that hold them. SQLite on one machine, PostgreSQL for several servers behind
// one address; the same statements with bound parameters for both.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrask::server {

// A store that cannot be opened or written: its sentence says which and why.
struct store_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One flight to enter, as the server flew it.
struct flight_entry {
  std::string level;     // the hosted level's name, or "tunnel"
  std::string day;       // the tunnel's day ("2026-12-18"); empty for a level
  std::string name;      // the player's name
  std::string key_hash;  // the SHA-256 of the player's key in hex; empty: no key given
  std::string speed;     // as the replay gives it
  std::string outcome;   // "none", "crash" or "win"
  double distance = 0.0;
  double score = 0.0;
  std::int64_t ticks = 0;
  std::int64_t entered = 0;  // seconds since 1970, the server's clock
  std::string replay;        // the replay's bytes
};

// A line of a level's world table.
struct table_row {
  int place = 0;
  std::int64_t id = 0;
  std::string name;
  double score = 0.0;
  double distance = 0.0;
  std::string outcome;
  std::string speed;
  std::int64_t entered = 0;
};

struct entry_answer {
  bool name_held = false;  // the name is held by another key (or by a key, and none was given)
  std::int64_t id = 0;
  std::optional<int> place;  // in the ten best, when the flight stands there
};

inline constexpr int table_size = 10;

class board_store {
 public:
  virtual ~board_store() = default;
  // Enters `flight` in one transaction: the name claimed for its key when nobody holds it, the
  // flight kept, its place read back. Throws store_error when the store fails.
  virtual entry_answer enter(const flight_entry& flight) = 0;
  // The ten best of `level` (of `day`, for the tunnel): each name's best flight only.
  virtual std::vector<table_row> table(const std::string& level, const std::string& day) = 0;
  // A kept flight's replay.
  virtual std::optional<std::string> replay(std::int64_t id) = 0;
  // Flights kept in all.
  virtual std::int64_t flights() = 0;
};

// Opens the store `url` names: "sqlite:PATH" or "postgresql://..." (also "postgres://..."),
// making its tables when they are missing. Throws store_error with a sentence.
std::unique_ptr<board_store> open_store(const std::string& url);

// The statements both stores run, with parameters $1, $2, ... bound in order.
namespace statements {
inline constexpr const char* claim_name =
    "INSERT INTO players (name, key_hash, since) VALUES ($1, $2, $3) ON CONFLICT (name) DO NOTHING";
inline constexpr const char* name_holder = "SELECT key_hash FROM players WHERE name = $1";
inline constexpr const char* add_flight =
    "INSERT INTO flights (level, day, name, speed, outcome, distance, score, ticks, entered, "
    "replay) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10) RETURNING id";
// Each name's best (the earlier flight of two equal scores), then the ten best of those.
inline constexpr const char* ten_best =
    "SELECT id, name, score, distance, outcome, speed, entered FROM (SELECT id, name, score, "
    "distance, outcome, speed, entered, ROW_NUMBER() OVER (PARTITION BY name ORDER BY score DESC, "
    "id ASC) AS rank_in_name FROM flights WHERE level = $1 AND day = $2) AS bests WHERE "
    "rank_in_name = 1 ORDER BY score DESC, id ASC LIMIT 10";
inline constexpr const char* replay_of = "SELECT replay FROM flights WHERE id = $1";
inline constexpr const char* count_flights = "SELECT COUNT(*) FROM flights";
}  // namespace statements

// Where `id` stands in `rows`, if there.
std::optional<int> place_in(const std::vector<table_row>& rows, std::int64_t id);

std::unique_ptr<board_store> open_sqlite_store(const std::string& path);
std::unique_ptr<board_store> open_postgres_store(const std::string& url);

}  // namespace veltrask::server
