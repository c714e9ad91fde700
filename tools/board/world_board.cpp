/*
 * Sends a kept replay to a world board over HTTP, and fetches one level's table to print in
 * columns. Both jobs build an address, go through ask_board, then look in turn at the transport
 * failure, the HTTP status and the JSON body. They differ in how they fail: posting writes a line
 * to the given stream and returns 1, while printing ends in error(). Making or keeping the player
 * key also ends in error(), even while posting.
 */
#include "board/world_board.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cerrno>
#include <iomanip>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "common/install_paths.h"
#include "common/printable_text.h"
#include "core/error.h"
#include "format/file_io.h"
#include "play/replay_files.h"

namespace veltrask::tool {

namespace {

struct curl_closer {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct header_list_closer {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// An empty `failure` means that `status` holds the board's HTTP status. A refusal such as 404 is
// still an answer, so callers test `failure` first and `status` after it.
struct http_answer {
  long status = 0;
  std::string body;
  std::string failure;  // why there is no answer, when the board could not be reached
};

std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* body) {
  auto* text = static_cast<std::string*>(body);
  // Returning less than it was handed makes libcurl abort the transfer, which ask_board reports as
  // a failure. The size is tested before the append, so the text can pass 1 MiB by one chunk.
  if (text->size() > (std::size_t{1} << 20)) return 0;  // no board answers this much
  text->append(data, size * count);
  return size * count;
}

// One request to the board: GET, or POST of `body` when there is one.
http_answer ask_board(const std::string& url, const std::optional<std::string>& body,
                      const std::vector<std::string>& headers) {
  http_answer answer;
  std::unique_ptr<CURL, curl_closer> handle(curl_easy_init());
  if (!handle) {
    answer.failure = "cannot start libcurl";
    return answer;
  }
  std::unique_ptr<curl_slist, header_list_closer> list;
  for (const std::string& header : headers) {
    // The append returns the list's head, normally the same pointer from the second header on.
    // Without the release, reset would free the very list it is about to hold.
    list.reset(curl_slist_append(list.release(), header.c_str()));
  }
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // The option call is variadic, so numbers must be passed as long, hence the L. The 60 seconds
  // cover the whole request, including up to 10 for connecting.
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keep_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer.body);
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  if (body) {
    // Setting these fields turns the request into a POST. libcurl keeps only the pointer, so
    // `body` must outlive the perform call. The size is given because replay bytes may contain
    // zeros, where a string length would stop.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  const CURLcode done = curl_easy_perform(h);
  if (done != CURLE_OK) {
    answer.failure = curl_easy_strerror(done);
    return answer;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

std::string board_address(std::string url, const std::string& path) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url + path;
}

// The player's key for world boards: made once, random, kept in the data folder (readable by
// the player alone) and sent with every flight, so that the name stays the player's.
std::string player_key() {
  const std::string path = (player_folder() / "board.key").string();
  if (const std::optional<std::string> kept = read_regular_file(path, 256, true)) {
    std::string key = *kept;
    while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
    // A kept key shorter than 16 characters, or an empty file, counts as no key: a new one is made
    // and replaces it.
    if (key.size() >= 16) return key;
  }
  unsigned char random[24];
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    error("cannot make a player key: " + system_reason(errno));
  }
  constexpr char digits[] = "0123456789abcdef";
  std::string key;
  // Each byte gives two digits, high half first: 0xa7 becomes "a7". The 24 bytes make a key of 48
  // characters.
  for (const unsigned char byte : random) {
    key += digits[byte >> 4];
    key += digits[byte & 15];
  }
  std::error_code ignored;
  // A failure here is not reported by itself; without the folder, the write below fails and gives
  // the reason.
  std::filesystem::create_directories(player_folder(), ignored);
  replace_policy policy;
  policy.mode = 0600;
  if (const replace_failure failed = replace_whole(path, key + "\n", policy)) {
    error(path + ": cannot keep the player key: " + system_reason(failed.error_number));
  }
  return key;
}

std::string board_reason(const http_answer& answer) {
  // With exceptions off, text that is not JSON parses to a discarded value, which is no object, so
  // the plain status is given instead.
  const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  if (body.is_object() && body.contains("error") && body["error"].is_string()) {
    return printable(body["error"].get<std::string>());
  }
  return "status " + std::to_string(answer.status);
}

}  // namespace

int post_last_flight(const std::string& url, std::time_t since, std::ostream& out) {
  const std::vector<kept_replay> kept = kept_replays(state_folder().string());
  struct stat status {};
  // Only the front replay is considered. One last modified before `since` does not count; one from
  // that same second does.
  if (kept.empty() || stat(kept.front().path.c_str(), &status) != 0 || status.st_mtime < since) {
    out << "World board: no flight to post.\n";
    return 1;
  }
  const std::optional<std::string> bytes =
      read_regular_file(kept.front().path, std::size_t{64} * 1024, true);
  if (!bytes) {
    out << "World board: " << kept.front().path << ": cannot read: " << system_reason(errno)
        << "\n";
    return 1;
  }
  // The key is asked for only once the replay has been read, so a run with nothing to post creates
  // no key file.
  const http_answer answer =
      ask_board(board_address(url, "/api/flights"), *bytes,
                {"Content-Type: application/octet-stream", "X-Player-Key: " + player_key()});
  if (!answer.failure.empty()) {
    out << "World board: " << url << " cannot be reached: " << answer.failure << ".\n";
    return 1;
  }
  if (answer.status != 201) {
    out << "World board: not entered: " << board_reason(answer) << "\n";
    return 1;
  }
  const nlohmann::json body = nlohmann::json::parse(answer.body, nullptr, false);
  // A 201 has already settled that the flight was entered; an unreadable body or a missing place
  // only changes the wording, not the result.
  if (body.is_object() && body.contains("place") && body["place"].is_number_integer()) {
    out << "World board: entered, place " << body["place"].get<int>() << ".\n";
  } else {
    out << "World board: entered, not among the ten best.\n";
  }
  return 0;
}

int print_world_table(const std::string& url, const std::string& level, std::ostream& out) {
  std::unique_ptr<CURL, curl_closer> escaper(curl_easy_init());
  // Length 0 lets libcurl measure the name itself. Escaping keeps the level one path segment:
  // "random generated" becomes "random%20generated", and a slash becomes %2F.
  char* escaped = escaper ? curl_easy_escape(escaper.get(), level.c_str(), 0) : nullptr;
  if (escaped == nullptr) error("cannot start libcurl");
  const std::string path = std::string("/api/tables/") + escaped;
  curl_free(escaped);
  const http_answer answer = ask_board(board_address(url, path), std::nullopt, {});
  if (!answer.failure.empty()) error(url + " cannot be reached: " + answer.failure);
  if (answer.status != 200) error("the world board " + url + ": " + board_reason(answer));
  const nlohmann::json table = nlohmann::json::parse(answer.body, nullptr, false);
  if (!table.is_object() || !table.contains("entries") || !table["entries"].is_array()) {
    error("the world board " + url + " did not answer with a table");
  }
  // `left` stays set on the stream for the rows below, but each width holds for one item only, so
  // the rows repeat 7, 21, 11 and 9.
  out << std::left << std::setw(7) << "PLACE" << std::setw(21) << "NAME" << std::setw(11) << "SCORE"
      << std::setw(9) << "OUTCOME"
      << "WHEN\n";
  for (const nlohmann::json& row : table["entries"]) {
    if (!row.is_object()) continue;
    // `row` is const, and indexing a const object by an absent key is undefined, so `contains`
    // must come first. A missing or mistyped field prints as blank.
    const auto text = [&row](const char* field) {
      return row.contains(field) && row[field].is_string()
                 ? printable(row[field].get<std::string>())
                 : std::string();
    };
    // Any JSON number is accepted and its fraction dropped: 363.125 prints as 363.
    const long score = row.contains("score") && row["score"].is_number()
                           ? static_cast<long>(row["score"].get<double>())
                           : 0;
    const int place =
        row.contains("place") && row["place"].is_number_integer() ? row["place"].get<int>() : 0;
    out << std::setw(7) << place << std::setw(21) << text("name") << std::setw(11) << score
        << std::setw(9) << text("outcome") << text("when") << "\n";
  }
  return 0;
}

}  // namespace veltrask::tool
