/*
 * Runs a replay through a separate verifier process and turns what comes back into a result. A
 * call first waits for a free slot, then puts the replay in a memory file for the child's standard
 * input and collects its answer through a pipe until the deadline. The child is reaped before its
 * answer is judged, and the slot is given back last. Callers on different threads share only the
 * pool, whose `busy` count changes under its lock.
 */
#include "server/verify_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "format/file_io.h"

namespace veltrask::server {

namespace {

// A worker slot, given back when it goes.
struct worker_slot {
  verify_pool* pool = nullptr;
  // Takes the pool's lock, so it must not run while `fly_again` still holds it. One slot freed
  // lets one waiter in, hence notify_one.
  ~worker_slot() {
    if (pool == nullptr) return;
    {
      const std::lock_guard<std::mutex> held(pool->lock);
      --pool->busy;
    }
    pool->freed.notify_one();
  }
};

// The replay as a nameless file: the verifier reads it whole from its start, and no pipe can
// stall either side.
unique_fd replay_file(const std::string& replay) {
  unique_fd file(memfd_create("veltrask3d-replay", MFD_CLOEXEC));
  // Writing leaves the offset at the end, and the child shares that offset, so without the seek it
  // would read nothing.
  if (!file || !write_all(file.get(), replay) || lseek(file.get(), 0, SEEK_SET) != 0) {
    return unique_fd();
  }
  return file;
}

// Reads the verifier's answer until its end or the deadline; false when the deadline came first.
bool read_answer(int fd, std::chrono::steady_clock::time_point deadline, std::string& answer) {
  char buffer[4096];
  for (;;) {
    // Worked out anew each turn, so interruptions and partial answers do not extend the deadline.
    // Fractions are cut: 0.6 ms left counts as 0 and ends the wait.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return polled == 0 ? false : true;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    // Past the limit the pipe is still drained, so the child does not block on it. The size is
    // tested before appending, so an answer holds at most 65535 + 4096 = 69631 bytes.
    if (answer.size() < 65536) answer.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

verify_result fly_again(verify_pool& pool, const std::string& replay,
                        const std::vector<std::string>& arguments, const std::string& folder) {
  verify_result result;
  // Declared before the descriptors so that it goes after them; while `pool` is null, as on the
  // busy return, nothing is given back.
  worker_slot slot;
  {
    std::unique_lock<std::mutex> held(pool.lock);
    if (!pool.freed.wait_for(held, pool.settings.queue_limit,
                             [&pool] { return pool.busy < pool.settings.workers; })) {
      result.failure = verify_failure::busy;
      return result;
    }
    ++pool.busy;
    slot.pool = &pool;
  }
  const unique_fd input = replay_file(replay);
  int answer_pipe[2];
  // O_CLOEXEC keeps children spawned by other threads from holding this pipe's write end open; the
  // dup2 copies made for this child stay open.
  if (!input || pipe2(answer_pipe, O_CLOEXEC) != 0) {
    result.failure = verify_failure::broken;
    return result;
  }
  const unique_fd answer_read(answer_pipe[0]);
  unique_fd answer_write(answer_pipe[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, answer_write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<std::string> words = {pool.settings.program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // These pointers lead into `words`, which must not change until the spawn is done.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  char* no_environment[] = {nullptr};  // nothing of the server's environment reaches the game
  pid_t child = -1;
  const int spawned = posix_spawn(&child, pool.settings.program.c_str(), &actions, nullptr,
                                  argv.data(), no_environment);
  posix_spawn_file_actions_destroy(&actions);
  // The pipe ends only when each write end is closed, so keeping this one would make every flight
  // last until the deadline.
  answer_write = unique_fd();
  if (spawned != 0) {
    result.failure = verify_failure::broken;
    return result;
  }
  std::string answer;
  const bool in_time = read_answer(
      answer_read.get(), std::chrono::steady_clock::now() + pool.settings.time_limit, answer);
  // The child is not yet reaped, so its number cannot have passed to another process.
  if (!in_time) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!in_time) {
    result.failure = verify_failure::too_slow;
    return result;
  }
  const nlohmann::json line = nlohmann::json::parse(answer, nullptr, false);
  // Looked at before the exit status, because a verifier that refuses a flight exits with 1.
  if (line.is_object() && line.contains("refused") && line["refused"].is_string()) {
    result.failure = verify_failure::refused;
    result.reason = line["refused"].get<std::string>();
    return result;
  }
  // Text that is not JSON was parsed without an exception and is no object, so a child that died
  // without an answer ends here.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !line.is_object() ||
      !line.contains("end") || !line["end"].is_string() || !line.contains("ticks") ||
      !line["ticks"].is_number_integer() || !line.contains("distance") ||
      !line["distance"].is_number() || !line.contains("score") || !line["score"].is_number()) {
    result.failure = verify_failure::broken;
    return result;
  }
  flown_flight flown;
  flown.end = line["end"].get<std::string>();
  flown.distance = line["distance"].get<float>();
  flown.score = line["score"].get<float>();
  flown.ticks = line["ticks"].get<long>();
  result.flown = flown;
  return result;
}

}  // namespace veltrask::server
