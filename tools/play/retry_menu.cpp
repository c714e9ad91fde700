#include "play/retry_menu.h"

#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <iostream>

namespace veltrask::tool {

namespace {

// How far before a crash F's practice starts: a second and a bit of flight at speed 2, enough
// to settle before the place that ended the flight.
constexpr float practice_lead = 100.0F;
// Practice starts on a multiple of this, so that retries from nearby crashes share one copy
// and its ten-best table.
constexpr float practice_step = 10.0F;

constexpr unsigned char control_c = 3;
constexpr unsigned char control_d = 4;

// The terminal's mode before raw mode, for the signal handler that puts it back.
termios saved_mode{};

// The signals that end the tool while it waits for a key; each restores the terminal first.
constexpr std::array<int, 4> ending_signals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restore_and_end(int signal_number) {
  tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);  // async-signal-safe
  std::signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// Standard input in raw mode (no line editing, no echo, the keyboard's signals as plain keys)
// for the life of the object; the mode before, and the signals' handlers, come back when it
// ends, and from a signal that ends the tool meanwhile.
class raw_terminal {
 public:
  raw_terminal() {
    // A terminal whose mode cannot be read is left as it is: its keys still come, a line at a
    // time.
    if (tcgetattr(STDIN_FILENO, &saved_mode) != 0) return;
    struct sigaction restore {};
    restore.sa_handler = restore_and_end;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
      sigaction(ending_signals[i], &restore, &handlers_[i]);
    }
    termios raw = saved_mode;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    handled_ = true;
    // Keys typed into the terminal during the game are dropped: only a key pressed now picks.
    active_ = tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
  ~raw_terminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_mode);
    if (!handled_) return;
    for (std::size_t i = 0; i < ending_signals.size(); ++i) {
      sigaction(ending_signals[i], &handlers_[i], nullptr);
    }
  }
  raw_terminal(const raw_terminal&) = delete;
  raw_terminal& operator=(const raw_terminal&) = delete;

 private:
  bool active_ = false;   // the terminal is in raw mode
  bool handled_ = false;  // the signals' handlers are this object's
  std::array<struct sigaction, ending_signals.size()> handlers_{};
};

// One byte of standard input; none at its end or on an error.
std::optional<unsigned char> read_key() {
  unsigned char key = 0;
  while (true) {
    const ssize_t got = read(STDIN_FILENO, &key, 1);
    if (got == 1) return key;
    if (got < 0 && errno == EINTR) continue;
    return std::nullopt;
  }
}

}  // namespace

std::string retry_prompt(const retry_offer& offer) {
  std::string prompt = "Enter flies again";
  if (offer.next_level) prompt += ", N the next level";
  if (offer.practice) prompt += ", F practises from before the crash";
  return prompt + ", Q is done";
}

std::optional<next_game> retry_choice(const retry_offer& offer, unsigned char key) {
  switch (key) {
    case '\r':
    case '\n':
      return next_game::again;
    case 'n':
    case 'N':
      if (offer.next_level) return next_game::next_level;
      return std::nullopt;
    case 'f':
    case 'F':
      if (offer.practice) return next_game::practice;
      return std::nullopt;
    case 'q':
    case 'Q':
    case control_c:
    case control_d:
      return next_game::done;
    default:
      return std::nullopt;
  }
}

bool practice_offered(float distance, float length) {
  return length > 0 && distance * 3 > length && practice_from_before(distance) > 0;
}

float practice_from_before(float distance) {
  const float from = std::floor((distance - practice_lead) / practice_step) * practice_step;
  return from > 0 ? from : 0.0F;
}

bool input_is_terminal() {
  return isatty(STDIN_FILENO) == 1;
}

next_game ask_retry(const retry_offer& offer) {
  // Raw before the prompt shows: a key pressed once it shows is never flushed away.
  const raw_terminal raw;
  std::cout << retry_prompt(offer) << std::endl;
  while (true) {
    const std::optional<unsigned char> key = read_key();
    if (!key) return next_game::done;
    if (const std::optional<next_game> choice = retry_choice(offer, *key)) return *choice;
  }
}

}  // namespace veltrask::tool
