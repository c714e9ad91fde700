// Entry point of the game in a browser page: the game's start with the WebGL context on the page's
// canvas as its window, then the game's loop. The page starts one run of this program per game,
// as a player starts the native game once per game.
//
// A page cannot block: the loop gives the browser its event loop back in every tick's wait and
// while the game is paused. Keys come from the canvas and wait in a queue until the loop takes
// them, one tick each, as GLUT's loop handles the events that came during a native tick.
#include "core/main.h"

#include <GL/glut.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/engine.h"
#include "core/error.h"
#include "core/events.h"
#include "core/key_repeat.h"
#include "core/keyboard.h"
#include "core/random_seeds.h"
#include "core/view.h"
#include "format/file_io.h"
#include "format/replay_format.h"
#include "platform/display.h"
#include "platform/sound/openal_sound.h"
#include "shell/game.h"
#include "shell/replay_input.h"

namespace veltrask {
namespace {

constexpr int window_size = 600;           // pixels, as the native window
constexpr unsigned int idle_poll_ms = 10;  // while paused or waiting for the table

struct key_event {
  unsigned char key;
  bool press;  // false: a release
};
std::deque<key_event> pending_keys;  // keys the loop has not handled yet
key_repeats held_keys;               // as the loop has handled them
int key_down = -1;                   // the key last pressed on the canvas and not let go, or -1

// Hands the tables written in this game to the browser's storage (the page's IndexedDB), and
// lets the tables' lock go. The page says how; without a page nothing is kept.
void keep_tables() {
  EM_ASM({
    if (Module["keepTables"]) Module["keepTables"]();
  });
}

// Before a score goes into its table: the page takes the lock every tab of it takes to change
// the tables, and reads the tables as they are kept into the folder, so that the write keeps the
// entries other tabs made meanwhile. The page says how.
EM_ASYNC_JS(void, take_kept_tables, (), {
  if (Module["takeKeptTables"]) await Module["takeKeptTables"]();
});

// The window: the WebGL context on the page's canvas, before the level loads.
// The page hears the game's events: after each report, its lines (event_format.h) go to the
// page's Module["onTick"], if it has one.
EM_JS(void, call_page_hook, (const char* lines), {
  if (Module["onTick"]) Module["onTick"](UTF8ToString(lines));
});

void tell_page(const std::vector<game_event>& events) {
  std::string lines;
  for (const game_event& event : events) lines += encode_event(event);
  call_page_hook(lines.c_str());
}

// The game stands at its start and takes keys: the page may hand the canvas the keyboard.
void tell_page_ready() {
  EM_ASM({
    if (Module["onGameReady"]) Module["onGameReady"]();
  });
}

void open_window(char** argv) {
  int glut_argc = 1;
  glutInit(&glut_argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(window_size, window_size);
  window = glutCreateWindow("Veltrask3D");
  set_up_picture();
}

// The key a browser event names, as GLUT hands it to the native game: printable characters and
// the few control keys GLUT gives as ASCII. Keys with Ctrl, Alt or Meta stay the browser's.
bool ascii_key(const EmscriptenKeyboardEvent& event, unsigned char& key) {
  if (event.ctrlKey || event.altKey || event.metaKey) return false;
  const std::size_t length = std::strlen(event.key);
  if (length == 1 && static_cast<unsigned char>(event.key[0]) < 0x80) {
    key = static_cast<unsigned char>(event.key[0]);
    return true;
  }
  struct named {
    const char* name;
    unsigned char code;
  };
  static constexpr named control_keys[] = {
      {"Enter", 13}, {"Escape", 27}, {"Backspace", 8}, {"Delete", 127}};
  for (const named& k : control_keys) {
    if (std::strcmp(event.key, k.name) == 0) {
      key = k.code;
      return true;
    }
  }
  return false;
}

// A held key's auto-repeat is dropped here; every key the game takes is kept from the page (space
// never scrolls it).
EM_BOOL on_key_down(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*data*/) {
  unsigned char key = 0;
  if (!ascii_key(*event, key)) return EM_FALSE;
  if (!event->repeat) {
    pending_keys.push_back({key, true});
    key_down = key;
  }
  return EM_TRUE;
}

EM_BOOL on_key_up(int /*type*/, const EmscriptenKeyboardEvent* event, void* /*data*/) {
  unsigned char key = 0;
  if (!ascii_key(*event, key)) return EM_FALSE;
  pending_keys.push_back({key, false});
  if (key == key_down) key_down = -1;
  return EM_TRUE;
}

// The canvas loses the keyboard while a key is held (a click elsewhere, another tab): its release
// will never come to the canvas, so it is released here.
EM_BOOL on_blur(int /*type*/, const EmscriptenFocusEvent* /*event*/, void* /*data*/) {
  if (key_down >= 0) pending_keys.push_back({static_cast<unsigned char>(key_down), false});
  key_down = -1;
  return EM_FALSE;
}

void handle_key(const key_event& event) {
  if (event.press) {
    if (is_key_repeat(held_keys, event.key)) return;
    act(keyboard(event.key, 0, 0));
  } else {
    note_key_release(held_keys, event.key);
    act(keyboardup(event.key, 0, 0));
  }
}

// The page's sound switch (Module["soundMuted"], which the page may change at any time), followed
// once a loop: the device opens the first time the page lets the game be heard, and is silenced
// and heard again as the switch goes.
EM_JS(int, page_mutes_sound, (), { return Module["soundMuted"] ? 1 : 0; });

bool sound_started = false;
bool sound_muted = false;

void follow_page_sound() {
  const bool muted = page_mutes_sound() != 0;
  if (!muted && !sound_started) {
    start_sound();
    sound_started = true;
  }
  if (muted != sound_muted) set_sound_muted(muted);
  sound_muted = muted;
}

// A replay the page hands the game: its bytes in this file, written before the game starts. The
// game then flies it with the replay's own command line, as the native game flies one from its
// launcher's descriptor.
constexpr const char* replay_file = "/veltrask3d.replay";

void take_replay() {
  const std::optional<std::string> bytes =
      read_regular_file(replay_file, replay_file_limit + 1, false);
  if (bytes) use_replay(*bytes);
}

// The tunnel of the day on a world board: the board's seed, as decimal text in this file written
// before the game starts, seeds the tunnel's build and its flight in place of the clock, as a
// replay's seeds do, so that every player flies the same tunnel that day. A replay's own seeds
// come first.
constexpr const char* seed_file = "/veltrask3d.seed";

void take_seed() {
  if (replaying()) return;
  const std::optional<std::string> text = read_regular_file(seed_file, 16, false);
  if (!text) return;
  std::uint32_t seed = 0;
  const char* end = text->data() + text->size();
  const auto [stop, fault] = std::from_chars(text->data(), end, seed);
  if (fault != std::errc() || stop != end) {
    error("The tunnel's seed " + *text + " is no number from 0 to 4294967295.");
  }
  use_random_seeds({seed, seed});
}

// A replay flies itself: P stops and starts it for the watcher, Q quits, other keys do nothing.
// Once its ticks are flown the end stays on the canvas until Q.
[[noreturn]] void run_replay() {
  bool watcher_paused = false;
  for (;;) {
    follow_page_sound();
    while (!pending_keys.empty()) {
      const key_event event = pending_keys.front();
      pending_keys.pop_front();
      if (!event.press) continue;
      if (event.key == 'q' || event.key == 'Q') act(keyboard(event.key, 0, 0));
      if (event.key == 'p' || event.key == 'P') watcher_paused = !watcher_paused;
    }
    if (!watcher_paused && !replay_done()) {
      act(replay_step());
    } else {
      emscripten_sleep(idle_poll_ms);
    }
  }
}

// The game's loop: the keys that came, then one tick while the game runs (its wait gives the
// browser its loop); while paused, the browser has its loop until the next key.
[[noreturn]] void run() {
  for (;;) {
    follow_page_sound();
    while (!pending_keys.empty()) {
      const key_event event = pending_keys.front();
      pending_keys.pop_front();
      handle_key(event);
    }
    retry_table_write();
    if (_pause_ == 0) {
      act(engine(held_input()));
    } else {
      emscripten_sleep(idle_poll_ms);
    }
  }
}

}  // namespace
}  // namespace veltrask

// A key from the page itself (a touch, a gamepad's button, the page's own pause), into the same
// queue as the canvas's keys: `press` 1 for its press, 0 for its release.
extern "C" EMSCRIPTEN_KEEPALIVE void veltrask_page_key(int key, int press) {
  if (key < 0 || key > 255) return;
  veltrask::pending_keys.push_back({static_cast<unsigned char>(key), press != 0});
}

int main(int argc, char** argv) {
  using namespace veltrask;
  // Each trace line goes to the browser's console as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  listen_to_events(tell_page);
  // A score goes into its table with what other tabs kept, and the table goes to the browser's
  // storage once written.
  platform_calls calls;
  calls.open_window = open_window;
  calls.before_table_write = take_kept_tables;
  calls.after_table_write = keep_tables;
  // Keys are queued from the start, so that one pressed while the level loads is handled once
  // the game stands at its start, not lost.
  emscripten_set_keydown_callback("#canvas", nullptr, EM_TRUE, on_key_down);
  emscripten_set_keyup_callback("#canvas", nullptr, EM_TRUE, on_key_up);
  emscripten_set_blur_callback("#canvas", nullptr, EM_TRUE, on_blur);
  take_replay();
  take_seed();
  start_game(argc, argv, calls);

  resize(window_size, window_size);
  display();
  tell_page_ready();
  if (replaying()) run_replay();
  run();
}
