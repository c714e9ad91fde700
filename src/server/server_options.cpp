/*
 * Turns the command line into parsed_options without printing or exiting: the first word or value
 * that does not fit puts a sentence in its error and ends the parse. Counts go through parse_count
 * and the listening address through parse_listen, which both leave the caller's values alone when
 * they refuse. The caller must look at the error before the options, which may be filled only in
 * part.
 */
#include "server/server_options.h"

#include <charconv>

namespace veltrask::server {

namespace {

// The whole text must be the number: from_chars takes no leading space or plus sign, and stopping
// short of the end refuses "80x". A number too large for an int comes back as a failure as well.
bool parse_count(const std::string& text, int lowest, int highest, int& value) {
  int parsed = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (failure != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < lowest || parsed > highest) return false;
  value = parsed;
  return true;
}

}  // namespace

bool parse_listen(const std::string& text, std::string& host, int& port) {
  // The last colon splits, so [::1]:8080 gives ::1 and 8080, while ::1:8080 without brackets is
  // refused below.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string address = text.substr(0, colon);
  if (address.front() == '[') {
    // Fewer than three characters leave no address between the brackets, as in "[]".
    if (address.size() < 3 || address.back() != ']') return false;
    address = address.substr(1, address.size() - 2);
  } else if (address.find(':') != std::string::npos) {
    return false;  // an IPv6 address goes in brackets
  }
  for (const char c : address) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                         (c >= 'A' && c <= 'Z') || c == '.' || c == ':' || c == '-';
    if (!allowed) return false;
  }
  if (!parse_count(text.substr(colon + 1), 0, 65535, port)) return false;
  host = address;
  return true;
}

parsed_options parse_options(const std::vector<std::string>& words) {
  parsed_options parsed;
  server_options& o = parsed.options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == "-h" || word == "--help") {
      // Parsing goes on after --help, so an unknown word behind it is still an error.
      o.help = true;
      continue;
    }
    if (word == "--version") {
      o.version = true;
      continue;
    }
    // A new option with a value needs its name here and its own branch below, ahead of the last
    // one, which takes whatever is left as --verify-seconds.
    const bool takes_value = word == "--listen" || word == "--store" || word == "--web" ||
                             word == "--levels" || word == "--workers" ||
                             word == "--flights-per-minute" || word == "--verify-seconds";
    if (!takes_value) {
      parsed.error = "Unknown argument " + word + " (see --help).";
      return parsed;
    }
    if (i + 1 >= words.size()) {
      parsed.error = word + " needs a value (see --help).";
      return parsed;
    }
    // Steps past the value so that the loop does not read it as an option. An option given twice
    // keeps its last value.
    const std::string& value = words[++i];
    if (word == "--listen") {
      if (!parse_listen(value, o.host, o.port)) {
        parsed.error = "--listen " + value +
                       " is not an address and port such as 127.0.0.1:8080 or [::1]:8080.";
        return parsed;
      }
    } else if (word == "--store") {
      o.store = value;
    } else if (word == "--web") {
      o.web = value;
    } else if (word == "--levels") {
      o.levels = value;
    } else if (word == "--workers") {
      if (!parse_count(value, 1, 256, o.workers)) {
        parsed.error = "--workers takes a count of 1 to 256.";
        return parsed;
      }
    } else if (word == "--flights-per-minute") {
      if (!parse_count(value, 1, 1'000'000, o.flights_per_minute)) {
        parsed.error = "--flights-per-minute takes a count of 1 to 1000000.";
        return parsed;
      }
    } else if (!parse_count(value, 1, 3600, o.verify_seconds)) {
      parsed.error = "--verify-seconds takes a count of 1 to 3600.";
      return parsed;
    }
  }
  return parsed;
}

// The defaults and the API's paths are plain text here, not read from server_options or the
// routes, so a change there must be made here by hand.
std::string help_text() {
  return "Usage: veltrask3d-server [--listen ADDR:PORT] [--store URL] [--web DIR] [--levels DIR]\n"
         "\n"
         "The world board of Veltrask3D: every flight posted is flown again without a window and\n"
         "entered with the score the server flew.\n"
         "\n"
         "  --listen ADDR:PORT        where to listen (default 127.0.0.1:8080; port 0: any free\n"
         "                            port, told on standard output)\n"
         "  --store URL               sqlite:PATH (default "
         "$XDG_STATE_HOME/veltrask3d/board.sqlite)\n"
         "                            or postgresql://... for a board shared by several servers\n"
         "  --web DIR                 the page's folder, served at / (default: the installed "
         "page)\n"
         "  --levels DIR              the levels hosted (default: the installed levels)\n"
         "  --workers N               flights flown again at once (default: one a core)\n"
         "  --flights-per-minute N    flights taken from one client address a minute (default 30)\n"
         "  --verify-seconds N        the longest one flight may take to fly again (default 20)\n"
         "  -h, --help                this text\n"
         "  --version                 the version\n"
         "\n"
         "The API: GET /api/levels, GET /api/tables/LEVEL, POST /api/flights, GET "
         "/api/flights/ID,\n"
         "GET /api/daily. See veltrask3d-server(8).\n";
}

}  // namespace veltrask::server
