/*
 * Picks the kind of store from the start of its URL, and finds a flight's place in a table already
 * read.
 */
#include "server/board_store.h"

#include <string_view>

namespace veltrask::server {

std::optional<int> place_in(const std::vector<table_row>& rows, std::int64_t id) {
  for (const table_row& row : rows) {
    if (row.id == id) return row.place;
  }
  return std::nullopt;
}

std::unique_ptr<board_store> open_store(const std::string& url) {
  const std::string_view text = url;
  // Drops the seven characters of "sqlite:", so sqlite:/tmp/b.sqlite opens /tmp/b.sqlite.
  if (text.starts_with("sqlite:")) return open_sqlite_store(url.substr(7));
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) {
    return open_postgres_store(url);
  }
  throw store_error("The store " + url + " is neither sqlite:PATH nor a postgresql:// address.");
}

}  // namespace veltrask::server
