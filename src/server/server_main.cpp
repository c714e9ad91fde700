// veltrask3d-server: the world board. Listens for the API (board_api.h), flies each posted
// flight again in a worker process (verify_pool.h) and keeps what it found in the store
// (board_store.h); serves the page's folder beside it.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <thread>

#include "server/board_api.h"
#include "server/server_options.h"

#ifndef VELTRASK_VERSION
#error "VELTRASK_VERSION: the project's version"
#endif
#ifndef VELTRASK_DATA_FROM_BIN
#error "VELTRASK_DATA_FROM_BIN: the installed data folder relative to the binary folder"
#endif
#ifndef VELTRASK_HELPERS_FROM_BIN
#error "VELTRASK_HELPERS_FROM_BIN: the installed helper programs' folder relative to the binary"
#endif

namespace {

namespace fs = std::filesystem;
using namespace veltrask::server;

// Requests served at once: enough for many clients waiting on their flights' verification.
constexpr int request_threads = 64;

[[noreturn]] void fail(const std::string& sentence) {
  std::cerr << "veltrask3d-server: " << sentence << "\n";
  std::exit(1);
}

fs::path own_folder() {
  std::error_code failure;
  const fs::path self = fs::read_symlink("/proc/self/exe", failure);
  if (failure) fail("cannot find its own executable: " + failure.message());
  return self.parent_path();
}

std::string default_store() {
  const char* state = std::getenv("XDG_STATE_HOME");
  fs::path base;
  if (state != nullptr && state[0] == '/') {
    base = state;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
      fail("neither XDG_STATE_HOME nor HOME is set; use --store.");
    base = fs::path(home) / ".local/state";
  }
  return "sqlite:" + (base / "veltrask3d" / "board.sqlite").string();
}

// The verifier beside the server in a build, or in the install's helper folder.
std::string verifier_program() {
  const fs::path here = own_folder();
  for (const fs::path& candidate :
       {here / "veltrask3d-verify", here / VELTRASK_HELPERS_FROM_BIN / "veltrask3d-verify"}) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate.lexically_normal().string();
  }
  fail("cannot find its verifier, veltrask3d-verify, beside it or in " +
       (here / VELTRASK_HELPERS_FROM_BIN).lexically_normal().string() + ".");
}

// cpp-httplib (0.11) listens with a backlog of 5: fifty clients connecting at once overflow it,
// and under load the kernel gives up on some of them. The library does not hand out its socket,
// but it is the process's one listening socket once bound; listen() again only widens the queue.
void widen_listen_queue() {
  for (int fd = 3; fd < 1024; ++fd) {
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening != 0) {
      listen(fd, SOMAXCONN);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const parsed_options parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (!parsed.error.empty()) fail(parsed.error);
  const server_options& options = parsed.options;
  if (options.help) {
    std::cout << help_text();
    return 0;
  }
  if (options.version) {
    std::cout << "veltrask3d-server " << VELTRASK_VERSION << "\n";
    return 0;
  }
  signal(SIGPIPE, SIG_IGN);
  // SIGTERM and SIGINT end the server through its own thread, which stops the listener.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);

  const fs::path data = (own_folder() / VELTRASK_DATA_FROM_BIN).lexically_normal();
  board served;
  std::unique_ptr<board_store> store;
  try {
    store = open_store(options.store.empty() ? default_store() : options.store);
    served.levels =
        find_levels(options.levels.empty() ? (data / "levels").string() : options.levels);
  } catch (const std::exception& failure) {
    fail(failure.what());
  }
  served.store = store.get();
  served.verifier.settings.program = verifier_program();
  const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
  served.verifier.settings.workers =
      options.workers > 0 ? options.workers : static_cast<int>(cores);
  served.verifier.settings.time_limit = std::chrono::seconds(options.verify_seconds);
  served.flights_rate.per_minute = options.flights_per_minute;

  httplib::Server http;
  http.new_task_queue = [] { return new httplib::ThreadPool(request_threads); };
  http.set_payload_max_length(body_limit);
  http.set_read_timeout(5, 0);
  http.set_write_timeout(5, 0);
  http.set_keep_alive_timeout(5);
  add_routes(http, served);
  const fs::path web = options.web.empty() ? data / "web" : fs::path(options.web);
  const bool page = fs::is_directory(web) && http.set_mount_point("/", web.string());
  if (!options.web.empty() && !page) fail("the page's folder " + options.web + " cannot be read.");

  int port = options.port;
  if (port == 0) {
    port = http.bind_to_any_port(options.host);
    if (port < 0) fail("cannot listen on " + options.host + ": " + std::strerror(errno) + ".");
  } else if (!http.bind_to_port(options.host, port)) {
    fail("cannot listen on " + options.host + ":" + std::to_string(port) + ": " +
         std::strerror(errno) + ".");
  }
  widen_listen_queue();
  const std::string shown = options.host.find(':') != std::string::npos
                                ? "[" + options.host + "]:" + std::to_string(port)
                                : options.host + ":" + std::to_string(port);
  std::cout << "[*] veltrask3d-server listening on http://" << shown << "/ with "
            << served.levels.levels.size() << " levels, " << served.verifier.settings.workers
            << " verifiers" << (page ? ", the page from " + web.string() : ", no page")
            << std::endl;
  std::thread stopper([&http, ending] {
    int signal_number = 0;
    sigwait(&ending, &signal_number);
    http.stop();
  });
  stopper.detach();
  http.listen_after_bind();
  std::cout << "[*] veltrask3d-server stopped after entering " << served.entered.load()
            << " flights" << std::endl;
  return 0;
}
