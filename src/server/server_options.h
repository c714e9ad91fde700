// The server's command line: veltrask3d-server [--listen ADDR:PORT] [--store URL] [--web DIR]
// [--levels DIR] [--workers N] [--flights-per-minute N].
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace veltrask::server {

struct server_options {
  std::string host = "127.0.0.1";
  int port = 8080;     // 0: any free port, told on standard output
  std::string store;   // empty: sqlite at $XDG_STATE_HOME/veltrask3d/board.sqlite
  std::string web;     // empty: the installed page, when there is one
  std::string levels;  // empty: the installed levels
  int workers = 0;     // flights flown at once; 0: one a core
  int flights_per_minute = 30;
  int verify_seconds = 20;
  bool help = false;
  bool version = false;
};

struct parsed_options {
  server_options options;
  std::string error;  // a sentence, when the command line is wrong
};

parsed_options parse_options(const std::vector<std::string>& words);

// "ADDR:PORT", "[V6ADDR]:PORT": false when it is not an address and a port of 0 to 65535.
bool parse_listen(const std::string& text, std::string& host, int& port);

std::string help_text();

}  // namespace veltrask::server
