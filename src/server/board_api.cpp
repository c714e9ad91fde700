/*
 * Turns HTTP requests into calls on the board's store, rules and verifier, and their results into
 * JSON answers. add_routes binds the paths to handlers that share one board by reference, so the
 * board must outlive the server. Handlers reply through answer, or through refuse for an error
 * sentence; a kept replay goes out as raw bytes instead. A posted flight takes the longest path:
 * cheap checks first, then the flight is flown again, and only a result equal to the recorded one
 * reaches the store.
 */
#include "server/board_api.h"

#include <httplib.h>

#include <ctime>
#include <nlohmann/json.hpp>

namespace veltrask::server {

namespace {

using nlohmann::json;

// A name may hold bytes that are not UTF-8, on which dump throws by default. The replace handler
// puts U+FFFD in their place, so one odd name cannot turn a whole table into an error.
void answer(httplib::Response& response, int status, const json& body) {
  response.status = status;
  // Names and titles go out as JSON strings; a page shows them as text.
  response.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                       "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& sentence) {
  answer(response, status, {{"error", sentence}});
}

// UTC in ISO 8601 form: 0 gives 1970-01-01T00:00:00Z. gmtime_r fills the caller's own struct,
// which matters because the server runs handlers on several threads.
std::string when_text(std::int64_t seconds) {
  const auto when = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&when, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

json table_json(const std::vector<table_row>& rows) {
  // Made an array explicitly, so that a table without rows goes out as [] and not as null.
  json entries = json::array();
  for (const table_row& row : rows) {
    entries.push_back({{"place", row.place},
                       {"name", row.name},
                       {"score", row.score},
                       {"distance", row.distance},
                       {"outcome", row.outcome},
                       {"speed", row.speed},
                       {"when", when_text(row.entered)},
                       {"id", row.id}});
  }
  return entries;
}

// The day's key on the board: the tunnel's table is the day's.
std::string table_day(const std::string& level) {
  // Flights on hosted levels are entered with an empty day too, so the lookup and the entry agree.
  return level == "tunnel" ? utc_day(std::time(nullptr)) : std::string();
}

void list_levels(board& served, httplib::Response& response) {
  json levels = json::array();
  for (const hosted_level& level : served.levels.levels) {
    const std::vector<table_row> rows = served.store->table(level.name, "");
    // Stays null for a level nobody has entered, so the field is there either way. Taking rows[0]
    // relies on the store giving its rows best first.
    json best = nullptr;
    if (!rows.empty())
      best = {{"name", rows[0].name}, {"score", rows[0].score}, {"id", rows[0].id}};
    levels.push_back({{"name", level.name},
                      {"title", level.title},
                      {"hash", hash_text(level.hash)},
                      {"best", best}});
  }
  answer(response, 200, {{"levels", levels}});
}

void show_table(board& served, const std::string& level, httplib::Response& response) {
  // The tunnel is let through before the lookup, as it is not found among the hosted level files.
  if (level != "tunnel" && level_named(served.levels, level) == nullptr) {
    refuse(response, 404, "No level of that name is hosted here.");
    return;
  }
  // Read once and used for both the lookup and the answer, so the two name the same day even when
  // midnight UTC passes in between.
  const std::string day = table_day(level);
  json body = {{"level", level}, {"entries", table_json(served.store->table(level, day))}};
  if (!day.empty()) body["day"] = day;
  answer(response, 200, body);
}

void show_daily(httplib::Response& response) {
  const std::string day = utc_day(std::time(nullptr));
  answer(response, 200, {{"day", day}, {"seed", daily_seed(day)}});
}

void send_replay(board& served, const std::string& id_text, httplib::Response& response) {
  // The route lets only digits through, and 18 of them make at most 999999999999999999, which fits
  // a long long. A longer id could make stoll throw, which would answer 500 where 404 is meant.
  if (id_text.empty() || id_text.size() > 18) {
    refuse(response, 404, "There is no flight of that id.");
    return;
  }
  const std::optional<std::string> bytes = served.store->replay(std::stoll(id_text));
  if (!bytes) {
    refuse(response, 404, "There is no flight of that id.");
    return;
  }
  response.set_content(*bytes, "application/octet-stream");
}

// These words are compared with the end the verifier reports, so they must stay spelled as it
// spells them.
const char* end_word(replay_end end) {
  switch (end) {
    case replay_end::crash:
      return "crash";
    case replay_end::win:
      return "win";
    case replay_end::none:
      break;
  }
  return "none";
}

// The checks run from cheap to costly, and each refusal returns at once. The rate limit comes
// first, so a flight refused later has still used up one of its address's flights for the minute.
void post_flight(board& served, const httplib::Request& request, httplib::Response& response) {
  if (!take_flight(served.flights_rate, request.remote_addr)) {
    refuse(response, 429,
           "Too many flights from this address: the board takes " +
               std::to_string(served.flights_rate.per_minute) + " a minute.");
    return;
  }
  const std::string key = request.get_header_value("X-Player-Key");
  // A missing header reads as an empty key, which is allowed: the flight then enters without a key
  // hash, unless its name is held.
  if (!key.empty() && !valid_player_key(key)) {
    refuse(response, 400,
           "The X-Player-Key header is not a player key (16 to 128 letters, digits, - or _).");
    return;
  }
  const replay_read read = decode_replay(request.body);
  if (!read.record) {
    refuse(response, 400, "The replay is refused: " + read.refusal + ".");
    return;
  }
  const replay_record& replay = *read.record;
  if (const std::optional<std::string> why = replay_refusal(replay)) {
    refuse(response, 422, *why);
    return;
  }
  flight_entry flight;
  // The command line for flying again: speed, name, then the level's file for a hosted level. A
  // tunnel flight has no third argument.
  std::vector<std::string> arguments = {replay.speed, replay.name};
  if (replay.level.empty()) {
    flight.level = "tunnel";
    // The day of posting counts, not the day of flying: a tunnel flown before midnight UTC and
    // posted after it is measured against the new day's seed.
    flight.day = utc_day(std::time(nullptr));
    const std::uint32_t seed = daily_seed(flight.day);
    if (replay.build_seed != seed || replay.flight_seed != seed) {
      refuse(response, 422,
             "A tunnel flight enters the board only when flown with the day's seed, " +
                 std::to_string(seed) + " for " + flight.day + " (see /api/daily).");
      return;
    }
  } else {
    // Found by the hash of the level's bytes, not by the name in the replay, so a renamed copy of
    // a hosted level still enters under the board's own name for it.
    const hosted_level* level = level_hashed(served.levels, *replay.level_hash);
    if (level == nullptr) {
      refuse(response, 404, "No level hosted here has the bytes this flight was flown on.");
      return;
    }
    flight.level = level->name;
    arguments.push_back(level->file);
  }
  const verify_result flown =
      fly_again(served.verifier, request.body, arguments, served.levels.folder);
  // Only verify_failure::none gets past this switch; the code below dereferences the flown result
  // and depends on that.
  switch (flown.failure) {
    case verify_failure::none:
      break;
    case verify_failure::refused:
      refuse(response, 422, "Flown again, the flight was refused: " + flown.reason);
      return;
    case verify_failure::busy:
      response.set_header("Retry-After", "10");
      refuse(response, 503, "The board is flying too many flights; try again in a moment.");
      return;
    case verify_failure::too_slow:
      refuse(response, 422, "The flight took too long to fly again.");
      return;
    case verify_failure::broken:
      refuse(response, 500, "The board could not fly the flight again.");
      return;
  }
  const flown_flight& judged = *flown.flown;
  // The comparison is exact, distance and score included, so flying again must give the very same
  // numbers. A flight recorded with 1200 ticks that ends after 1201 is refused even if its score
  // agrees.
  if (judged.end != end_word(replay.end) || judged.distance != replay.distance ||
      judged.score != replay.score || judged.ticks != static_cast<long>(replay.ticks)) {
    refuse(response, 422,
           "Flown again, the flight did not end as recorded: it ended in " + judged.end +
               " with score " + std::to_string(static_cast<long>(judged.score)) + " after " +
               std::to_string(judged.ticks) + " ticks.");
    return;
  }
  flight.name = replay.name;
  // Only the hash goes into the entry, not the key itself.
  if (!key.empty()) flight.key_hash = key_hash(key);
  flight.speed = replay.speed;
  flight.outcome = judged.end;
  flight.distance = judged.distance;
  flight.score = judged.score;
  flight.ticks = judged.ticks;
  flight.entered = std::time(nullptr);
  flight.replay = request.body;
  const entry_answer entered = served.store->enter(flight);
  if (entered.name_held) {
    refuse(response, 403,
           key.empty() ? "The name " + replay.name +
                             " is held by another player; a flight under it needs its key."
                       : "The name " + replay.name + " is held by another player's key.");
    return;
  }
  // Counted only once the store has taken the flight. The counter is atomic because several posts
  // may get here at the same time.
  ++served.entered;
  json body = {{"id", entered.id},
               {"level", flight.level},
               {"score", flight.score},
               {"outcome", flight.outcome},
               {"place", nullptr}};
  // Without a place from the store the field stays null; the flight is still entered and answered
  // with 201.
  if (entered.place) body["place"] = *entered.place;
  answer(response, 201, body);
}

}  // namespace

void add_routes(httplib::Server& http, board& served) {
  // Every answer says it comes from a board, so that the page asks the API only where there is
  // one (a plain file server would log the page's question as a failed load).
  http.set_default_headers({{"X-Veltrask-Board", "1"}});
  http.Get("/api/levels", [&served](const httplib::Request&, httplib::Response& response) {
    list_levels(served, response);
  });
  http.Get(R"(/api/tables/([^/]+))",
           [&served](const httplib::Request& request, httplib::Response& response) {
             show_table(served, request.matches[1], response);
           });
  // The pattern must match the whole path, so an id with anything but digits finds no route and
  // ends in the 404 below.
  http.Get(R"(/api/flights/([0-9]+))",
           [&served](const httplib::Request& request, httplib::Response& response) {
             send_replay(served, request.matches[1], response);
           });
  http.Get("/api/daily",
           [](const httplib::Request&, httplib::Response& response) { show_daily(response); });
  http.Post("/api/flights",
            [&served](const httplib::Request& request, httplib::Response& response) {
              post_flight(served, request, response);
            });
  // A store that fails answers 503 with its sentence; anything else is the server's fault.
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, const std::exception_ptr& failure) {
        // An exception_ptr shows its type only when thrown again. Store errors pass their sentence
        // on; other failures get a general one that tells the client no details.
        try {
          std::rethrow_exception(failure);
        } catch (const store_error& store) {
          refuse(response, 503, store.what());
        } catch (...) {
          refuse(response, 500, "The board failed to answer.");
        }
      });
  http.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    // The server also calls this handler for error statuses set by refuse; their sentence is
    // already in the body and must not be overwritten.
    if (!response.body.empty()) return;
    if (response.status == 413) {
      refuse(response, 413, "The request is over 64 KiB; a flight's replay is far less.");
    } else if (response.status == 404) {
      refuse(response, 404, "There is nothing here.");
    } else if (response.status >= 400) {
      refuse(response, response.status, "The request was not understood.");
    }
  });
}

}  // namespace veltrask::server
