// The board in one SQLite file: write-ahead log, every commit synced before the server answers
// (synchronous=FULL), one connection behind a lock (SQLite writes one transaction at a time
// anyway).
#include <sqlite3.h>

#include <filesystem>
#include <mutex>

#include "server/board_store.h"

namespace veltrask::server {

namespace {

// Finalizing also ends a statement left in the middle of its rows, so a method may return or throw
// after its first row.
struct statement_closer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using statement_ptr = std::unique_ptr<sqlite3_stmt, statement_closer>;

// sqlite3_close refuses to close while a statement is unfinalized, so each statement_ptr stays
// local to one method and is gone before the store is.
struct database_closer {
  void operator()(sqlite3* database) const { sqlite3_close(database); }
};

// Run at each opening. IF NOT EXISTS leaves an existing board alone, so a column changed here does
// not reach a file already made. AUTOINCREMENT keeps a deleted flight's id from being given out
// again.
constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS players (name TEXT PRIMARY KEY, key_hash TEXT NOT NULL, "
    "since INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS flights (id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "level TEXT NOT NULL, day TEXT NOT NULL, name TEXT NOT NULL, speed TEXT NOT NULL, "
    "outcome TEXT NOT NULL, distance REAL NOT NULL, score REAL NOT NULL, ticks INTEGER NOT NULL, "
    "entered INTEGER NOT NULL, replay BLOB NOT NULL);"
    "CREATE INDEX IF NOT EXISTS flights_board ON flights (level, day, name, score);";

// A parameter of a statement: text, a number, or bytes.
struct parameter {
  // Picks the one field that counts; bytes travel in `text` too and differ only in how `query`
  // binds them.
  enum class kind { text, real, integer, bytes } type = kind::text;
  std::string text;
  double real = 0.0;
  std::int64_t integer = 0;
};

parameter text(const std::string& value) {
  return {parameter::kind::text, value, 0.0, 0};
}
parameter real(double value) {
  return {parameter::kind::real, {}, value, 0};
}
parameter integer(std::int64_t value) {
  return {parameter::kind::integer, {}, 0.0, value};
}
parameter bytes(const std::string& value) {
  return {parameter::kind::bytes, value, 0.0, 0};
}

// The public methods take `lock_` and the private ones rely on it being held. The mutex is not
// recursive, so a method that holds it must call `read_table`, not `table`, or it would block on
// itself.
class sqlite_store final : public board_store {
 public:
  explicit sqlite_store(const std::string& path) : path_(path) {
    std::error_code failure;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A failure here is not reported by itself: the open below then fails and gives SQLite's
    // reason.
    if (!folder.empty()) std::filesystem::create_directories(folder, failure);
    sqlite3* opened = nullptr;
    const int status =
        sqlite3_open_v2(path.c_str(), &opened,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // SQLite usually hands back a handle even when opening failed. It is owned before the status
    // is checked, so that `fail` can read its message and it is closed when the constructor
    // throws.
    database_.reset(opened);
    if (status != SQLITE_OK) fail("cannot be opened");
    sqlite3_busy_timeout(database_.get(), 10'000);
    run("PRAGMA journal_mode=WAL");
    run("PRAGMA synchronous=FULL");
    char* message = nullptr;
    if (sqlite3_exec(database_.get(), schema, nullptr, nullptr, &message) != SQLITE_OK) {
      // Only this copy of the message is freed; `fail` asks the connection for the reason itself.
      sqlite3_free(message);
      fail("cannot be written");
    }
  }

  // The claim of the name, the flight and its place are one transaction: a refusal or an error
  // leaves neither claim nor flight behind. BEGIN IMMEDIATE takes the write lock at once, so any
  // wait for another process comes before the first read. It stands outside the try because a
  // failed begin leaves nothing to roll back.
  entry_answer enter(const flight_entry& flight) override {
    const std::lock_guard<std::mutex> held(lock_);
    entry_answer answer;
    run("BEGIN IMMEDIATE");
    try {
      if (!flight.key_hash.empty()) {
        step_all(statements::claim_name,
                 {text(flight.name), text(flight.key_hash), integer(flight.entered)});
      }
      // Read after the claim, so the stored key decides whoever made it. No row means that nobody
      // holds the name and the flight goes in; a flight without a key is refused on a name held
      // with one.
      const statement_ptr holder = query(statements::name_holder, {text(flight.name)});
      if (sqlite3_step(holder.get()) == SQLITE_ROW &&
          column_text(holder.get(), 0) != flight.key_hash) {
        run("ROLLBACK");
        answer.name_held = true;
        return answer;
      }
      const statement_ptr added =
          query(statements::add_flight,
                {text(flight.level), text(flight.day), text(flight.name), text(flight.speed),
                 text(flight.outcome), real(flight.distance), real(flight.score),
                 integer(flight.ticks), integer(flight.entered), bytes(flight.replay)});
      // The insert answers with a row that holds the new flight's id.
      if (sqlite3_step(added.get()) != SQLITE_ROW) fail("cannot be written");
      answer.id = sqlite3_column_int64(added.get(), 0);
      // Stepped to its end because COMMIT fails while a writing statement is still in progress.
      if (sqlite3_step(added.get()) != SQLITE_DONE) fail("cannot be written");
      // Read before COMMIT, on the same connection: the table already counts this flight, and no
      // other writer can change it in between.
      answer.place = place_in(read_table(flight.level, flight.day), answer.id);
      run("COMMIT");
    } catch (const store_error&) {
      // Called directly and its status ignored: SQLite may have rolled back by itself, and a
      // second error must not replace the one being rethrown.
      sqlite3_exec(database_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return answer;
  }

  std::vector<table_row> table(const std::string& level, const std::string& day) override {
    const std::lock_guard<std::mutex> held(lock_);
    return read_table(level, day);
  }

  std::optional<std::string> replay(std::int64_t id) override {
    const std::lock_guard<std::mutex> held(lock_);
    const statement_ptr found = query(statements::replay_of, {integer(id)});
    if (sqlite3_step(found.get()) != SQLITE_ROW) return std::nullopt;
    // SQLite gives a null pointer for a blob of no bytes, which becomes an empty replay here. The
    // length is asked for after the pointer and keeps zero bytes inside the replay.
    const auto* data = static_cast<const char*>(sqlite3_column_blob(found.get(), 0));
    return std::string(data == nullptr ? "" : data,
                       static_cast<std::size_t>(sqlite3_column_bytes(found.get(), 0)));
  }

  std::int64_t flights() override {
    const std::lock_guard<std::mutex> held(lock_);
    const statement_ptr counted = query(statements::count_flights, {});
    if (sqlite3_step(counted.get()) != SQLITE_ROW) fail("cannot be read");
    return sqlite3_column_int64(counted.get(), 0);
  }

 private:
  // Without a handle there is no connection to ask, which happens when SQLite could not allocate
  // one. Otherwise the message is that of the latest call, so this must come before any other call
  // on the connection.
  [[noreturn]] void fail(const std::string& what) const {
    const char* why = database_ ? sqlite3_errmsg(database_.get()) : "out of memory";
    throw store_error("The SQLite store " + path_ + " " + what + ": " + why + ".");
  }

  void run(const char* sql) {
    if (sqlite3_exec(database_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
      fail("cannot be written");
    }
  }

  // `sql` prepared with `parameters` bound to $1, $2, ...
  statement_ptr query(const char* sql, const std::vector<parameter>& parameters) {
    sqlite3_stmt* prepared = nullptr;
    if (sqlite3_prepare_v2(database_.get(), sql, -1, &prepared, nullptr) != SQLITE_OK) {
      fail("cannot be read");
    }
    statement_ptr statement(prepared);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      // Bound by name, not by position: the first value goes to $1 wherever it stands in the
      // statement, and a name used twice is bound once.
      const std::string name = "$" + std::to_string(i + 1);
      const int at = sqlite3_bind_parameter_index(prepared, name.c_str());
      // The statement does not use this value.
      if (at == 0) continue;
      const parameter& value = parameters[i];
      int status = SQLITE_OK;
      switch (value.type) {
        case parameter::kind::text:
          // SQLITE_TRANSIENT makes SQLite copy the value: the callers pass temporary vectors that
          // are gone before the first step.
          status = sqlite3_bind_text(prepared, at, value.text.data(),
                                     static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
          break;
        case parameter::kind::bytes:
          status = sqlite3_bind_blob(prepared, at, value.text.data(),
                                     static_cast<int>(value.text.size()), SQLITE_TRANSIENT);
          break;
        case parameter::kind::real:
          status = sqlite3_bind_double(prepared, at, value.real);
          break;
        case parameter::kind::integer:
          status = sqlite3_bind_int64(prepared, at, value.integer);
          break;
      }
      if (status != SQLITE_OK) fail("cannot be read");
    }
    return statement;
  }

  void step_all(const char* sql, const std::vector<parameter>& parameters) {
    const statement_ptr statement = query(sql, parameters);
    // Starts as a row only to enter the loop; rows the statement gives are passed over.
    int status = SQLITE_ROW;
    while (status == SQLITE_ROW) status = sqlite3_step(statement.get());
    if (status != SQLITE_DONE) fail("cannot be written");
  }

  static std::string column_text(sqlite3_stmt* statement, int column) {
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return value == nullptr ? std::string() : std::string(value);
  }

  std::vector<table_row> read_table(const std::string& level, const std::string& day) {
    const statement_ptr rows = query(statements::ten_best, {text(level), text(day)});
    std::vector<table_row> table;
    int status = SQLITE_ROW;
    while ((status = sqlite3_step(rows.get())) == SQLITE_ROW) {
      table_row row;
      // Places follow the statement's row order: the first row finds an empty table and gets 0 + 1
      // = 1, the third gets 2 + 1 = 3, and equal scores still get different places.
      row.place = static_cast<int>(table.size()) + 1;
      row.id = sqlite3_column_int64(rows.get(), 0);
      row.name = column_text(rows.get(), 1);
      row.score = sqlite3_column_double(rows.get(), 2);
      row.distance = sqlite3_column_double(rows.get(), 3);
      row.outcome = column_text(rows.get(), 4);
      row.speed = column_text(rows.get(), 5);
      row.entered = sqlite3_column_int64(rows.get(), 6);
      table.push_back(row);
    }
    // Without this, a read that broke off would pass for a shorter table.
    if (status != SQLITE_DONE) fail("cannot be read");
    return table;
  }

  std::string path_;
  std::unique_ptr<sqlite3, database_closer> database_;
  std::mutex lock_;
};

}  // namespace

std::unique_ptr<board_store> open_sqlite_store(const std::string& path) {
  // SQLite takes an empty name as a temporary database that is deleted on closing, so the board
  // would be lost without an error.
  if (path.empty()) throw store_error("The store sqlite: names no file.");
  return std::make_unique<sqlite_store>(path);
}

}  // namespace veltrask::server
