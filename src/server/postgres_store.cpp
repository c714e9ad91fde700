// The board in PostgreSQL, for several servers behind one address: a few connections used in
// turn, every entry one transaction (READ COMMITTED: two servers claiming one new name at once
// both see the claim that won once the other commits).
#include <libpq-fe.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "server/board_store.h"

namespace veltrask::server {

namespace {

constexpr int connection_count = 4;

// The advisory lock lets servers that start together make the tables one after the other, as
// CREATE TABLE IF NOT EXISTS can fail when two sessions race. It lasts until the constructor's
// COMMIT and must stay the first statement.
constexpr const char* schema =
    "SELECT pg_advisory_xact_lock(36036);"
    "CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, key_hash TEXT NOT NULL, "
    "since BIGINT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS flights (id BIGSERIAL PRIMARY KEY, level TEXT NOT NULL, "
    "day TEXT NOT NULL, name TEXT NOT NULL, speed TEXT NOT NULL, outcome TEXT NOT NULL, "
    "distance DOUBLE PRECISION NOT NULL, score DOUBLE PRECISION NOT NULL, ticks BIGINT NOT NULL, "
    "entered BIGINT NOT NULL, replay BYTEA NOT NULL);"
    "CREATE INDEX IF NOT EXISTS flights_board ON flights (level, day, name, score);";

struct connection_closer {
  void operator()(PGconn* connection) const { PQfinish(connection); }
};
using connection_ptr = std::unique_ptr<PGconn, connection_closer>;

struct result_closer {
  void operator()(PGresult* result) const { PQclear(result); }
};
using result_ptr = std::unique_ptr<PGresult, result_closer>;

// A parameter: its text (or bytes, when `binary`).
struct parameter {
  std::string value;
  bool binary = false;
};

// Seventeen significant digits bring the same double back, so scores keep their order in the
// database: 0.1 is sent as 0.10000000000000001.
std::string number_text(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

[[noreturn]] void fail(PGconn* connection, const std::string& what) {
  // libpq's messages end in a line break; that and trailing full stops are cut so that the
  // sentence ends in just one. PQconnectdb gives a null connection when it cannot allocate one.
  std::string why = connection != nullptr ? PQerrorMessage(connection) : "out of memory";
  while (!why.empty() && (why.back() == '\n' || why.back() == '.')) why.pop_back();
  throw store_error("The PostgreSQL store " + what + ": " + why + ".");
}

// `sql` run with `parameters` bound to $1, $2, ...; results as text, or as bytes when `binary`.
result_ptr run(PGconn* connection, const char* sql, const std::vector<parameter>& parameters,
               bool binary = false) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const parameter& p : parameters) {
    // These pointers look into `parameters`, which must stay unchanged until PQexecParams returns.
    // libpq ignores the length of a text value and reads to its terminating zero; a binary one
    // needs its length.
    values.push_back(p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  result_ptr result(PQexecParams(connection, sql, static_cast<int>(parameters.size()), nullptr,
                                 values.data(), lengths.data(), formats.data(), binary ? 1 : 0));
  // A null result counts as a failure too. BEGIN and a plain INSERT end in COMMAND_OK, a SELECT or
  // RETURNING in TUPLES_OK.
  const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    fail(connection, "cannot be written");
  return result;
}

std::int64_t integer_at(const PGresult* result, int row, int column) {
  return std::strtoll(PQgetvalue(result, row, column), nullptr, 10);
}

double real_at(const PGresult* result, int row, int column) {
  return std::strtod(PQgetvalue(result, row, column), nullptr);
}

// Takes a connection rather than borrowing one, so that enter() can call it inside its
// transaction. Places count the rows in the order of ten_best: scores 900, 900 and 700 stand at 1,
// 2 and 3, the lower id first among equals.
std::vector<table_row> read_table(PGconn* connection, const std::string& level,
                                  const std::string& day) {
  const result_ptr rows = run(connection, statements::ten_best, {{level}, {day}});
  std::vector<table_row> table;
  for (int i = 0; i < PQntuples(rows.get()); ++i) {
    table_row row;
    row.place = i + 1;
    row.id = integer_at(rows.get(), i, 0);
    row.name = PQgetvalue(rows.get(), i, 1);
    row.score = real_at(rows.get(), i, 2);
    row.distance = real_at(rows.get(), i, 3);
    row.outcome = PQgetvalue(rows.get(), i, 4);
    row.speed = PQgetvalue(rows.get(), i, 5);
    row.entered = integer_at(rows.get(), i, 6);
    table.push_back(row);
  }
  return table;
}

// Several threads may call at once: a connection serves one call at a time, and a fifth call waits
// until one comes back. A method that holds a connection must not call another that borrows, or
// four such calls could wait for each other for ever.
class postgres_store final : public board_store {
 public:
  explicit postgres_store(const std::string& url) {
    for (int i = 0; i < connection_count; ++i) {
      // Owned before its status is checked, as a connection that failed must be closed with
      // PQfinish too.
      connection_ptr connection(PQconnectdb(url.c_str()));
      if (!connection || PQstatus(connection.get()) != CONNECTION_OK) {
        fail(connection.get(), "cannot be reached");
      }
      if (i == 0) {
        result_ptr made(
            PQexec(connection.get(), ("BEGIN;" + std::string(schema) + "COMMIT;").c_str()));
        if (!made || PQresultStatus(made.get()) != PGRES_COMMAND_OK) {
          fail(connection.get(), "cannot be written");
        }
      }
      free_.push_back(connection.get());
      all_.push_back(std::move(connection));
    }
  }

  entry_answer enter(const flight_entry& flight) override {
    const borrowed connection(*this);
    entry_answer answer;
    PGconn* c = connection.get();
    // Stands outside the try: when BEGIN fails there is no transaction to roll back.
    run(c, "BEGIN", {});
    try {
      // The claim comes before the holder is read: on a taken name the insert changes nothing, and
      // the read then tells whose it is. Without a key nothing is claimed, so a flight under a
      // free name is kept and the name stays free.
      if (!flight.key_hash.empty()) {
        run(c, statements::claim_name,
            {{flight.name}, {flight.key_hash}, {std::to_string(flight.entered)}});
      }
      const result_ptr holder = run(c, statements::name_holder, {{flight.name}});
      // No row means a free name and no key given. An empty key_hash differs from the stored hash,
      // so a held name is refused without its key.
      if (PQntuples(holder.get()) > 0 && PQgetvalue(holder.get(), 0, 0) != flight.key_hash) {
        run(c, "ROLLBACK", {});
        answer.name_held = true;
        return answer;
      }
      const result_ptr added = run(c, statements::add_flight,
                                   {{flight.level},
                                    {flight.day},
                                    {flight.name},
                                    {flight.speed},
                                    {flight.outcome},
                                    {number_text(flight.distance)},
                                    {number_text(flight.score)},
                                    {std::to_string(flight.ticks)},
                                    {std::to_string(flight.entered)},
                                    {flight.replay, true}});
      answer.id = integer_at(added.get(), 0, 0);
      // Read before COMMIT on the same connection, which already sees the new flight. The place
      // stays empty when the name has a flight at least as good: after flight 3 with 500, flight 9
      // with 400 is kept, but the table shows flight 3.
      answer.place = place_in(read_table(c, flight.level, flight.day), answer.id);
      run(c, "COMMIT", {});
    } catch (const store_error&) {
      // PQexec rather than run(), whose own store_error would replace the one being passed on.
      PQclear(PQexec(c, "ROLLBACK"));
      throw;
    }
    return answer;
  }

  std::vector<table_row> table(const std::string& level, const std::string& day) override {
    const borrowed connection(*this);
    return read_table(connection.get(), level, day);
  }

  std::optional<std::string> replay(std::int64_t id) override {
    const borrowed connection(*this);
    const std::string id_text = std::to_string(id);
    const result_ptr found = run(connection.get(), statements::replay_of, {{id_text}}, true);
    if (PQntuples(found.get()) == 0) return std::nullopt;
    return std::string(PQgetvalue(found.get(), 0, 0),
                       static_cast<std::size_t>(PQgetlength(found.get(), 0, 0)));
  }

  std::int64_t flights() override {
    const borrowed connection(*this);
    const result_ptr counted = run(connection.get(), statements::count_flights, {});
    return integer_at(counted.get(), 0, 0);
  }

 private:
  // A connection taken from the free ones for one call, given back after it (reset when the
  // server lost it, so that the next call tries again).
  class borrowed {
   public:
    explicit borrowed(postgres_store& store) : store_(store) {
      std::unique_lock<std::mutex> held(store_.lock_);
      store_.freed_.wait(held, [this] { return !store_.free_.empty(); });
      connection_ = store_.free_.back();
      store_.free_.pop_back();
      // A reset that fails is not told here: the call's first statement then throws store_error,
      // and the destructor still gives the connection back.
      if (PQstatus(connection_) != CONNECTION_OK) PQreset(connection_);
    }
    ~borrowed() {
      {
        const std::lock_guard<std::mutex> held(store_.lock_);
        store_.free_.push_back(connection_);
      }
      store_.freed_.notify_one();
    }
    borrowed(const borrowed&) = delete;
    borrowed& operator=(const borrowed&) = delete;
    PGconn* get() const { return connection_; }

   private:
    postgres_store& store_;
    PGconn* connection_ = nullptr;
  };

  // all_ owns the connections and closes them with the store; free_ points to those no call holds,
  // and lock_ guards it.
  std::vector<connection_ptr> all_;
  std::vector<PGconn*> free_;
  std::mutex lock_;
  std::condition_variable freed_;
};

}  // namespace

std::unique_ptr<board_store> open_postgres_store(const std::string& url) {
  return std::make_unique<postgres_store>(url);
}

}  // namespace veltrask::server
