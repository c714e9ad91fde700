// The board's HTTP API on a cpp-httplib server: the levels hosted, the world tables, flights
// posted, flown again and entered, kept replays, the day's tunnel seed. docs/board.md tells it
// with examples.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "server/board_rules.h"
#include "server/board_store.h"
#include "server/hosted_levels.h"
#include "server/verify_pool.h"

namespace httplib {
class Server;
}

namespace veltrask::server {

// The largest request body taken: a replay of an hour's flight is far less.
inline constexpr std::size_t body_limit = 64 * 1024;

struct board {
  board_store* store = nullptr;
  hosted_levels levels;
  verify_pool verifier;
  rate_limit flights_rate;
  std::atomic<long> entered{0};  // flights entered since the start
};

// The API's routes on `http`.
void add_routes(httplib::Server& http, board& served);

}  // namespace veltrask::server
