// Entry point of the native game: the game's start with GLUT's window, then GLUT's loop, which
// runs ticks from its idle callback and the keys, and retries a waiting table write from a timer.
#include "core/main.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>

#include "core/engine.h"
#include "core/highscore.h"
#include "core/joystick.h"
#include "core/key_repeat.h"
#include "core/keyboard.h"
#include "core/view.h"
#include "platform/display.h"
#include "platform/sound/openal_sound.h"
#include "shell/event_channel.h"
#include "shell/game.h"
#include "shell/replay_input.h"
#include "shell/shell.h"

namespace veltrask {
namespace {

// Started with standard input, output or error closed, the next file opened would take that
// descriptor, and trace lines would go into it: the X connection, a level, a table. /dev/null
// holds those places first.
void keep_standard_descriptors() {
  int fd = 0;
  do {
    fd = open("/dev/null", O_RDWR | O_NOCTTY);
  } while (fd >= 0 && fd <= STDERR_FILENO);
  if (fd > STDERR_FILENO) close(fd);
}

void on_idle();
void on_table_timer(int value);
void on_sound_timer(int value);

// Tries a table write that waits for another program every `table_retry`, from a timer: GLUT's
// loop sleeps in between and keeps answering the window and the keys.
bool table_timer_set = false;  // a timer for the waiting write is pending
// While paused, the sound device rests once its last sound has played out, checked from a timer.
bool sound_timer_set = false;  // a timer for the sound's rest is pending

// The idle callback runs ticks only while the game runs. While it is paused (at start, after 'P',
// at the end screen) no idle callback is registered, so GLUT's loop sleeps until the next event
// instead of calling a tick that returns at once, over and over.
void follow_pause() {
  glutIdleFunc(_pause_ != 0 ? nullptr : on_idle);
  if (table_write_waiting() && !table_timer_set) {
    table_timer_set = true;
    glutTimerFunc(static_cast<unsigned int>(table_retry.count()), on_table_timer, 0);
  }
  if (_pause_ != 0 && !sound_timer_set && rest_sound_when_quiet()) {
    sound_timer_set = true;
    glutTimerFunc(sound_rest_check_ms, on_sound_timer, 0);
  }
}

void on_sound_timer(int /*value*/) {
  sound_timer_set = false;
  follow_pause();
}

void on_table_timer(int /*value*/) {
  table_timer_set = false;
  retry_table_write();
  follow_pause();
}

void on_idle() {
  act(engine(held_input()));
}

// A replay flies itself: P stops and starts it again for the watcher (the game's own pause is
// the replay's), Q quits, other keys do nothing. Once its ticks are flown the end stays on
// screen until Q.
bool watcher_paused = false;

void on_replay_idle() {
  act(replay_step());
}

void follow_replay() {
  glutIdleFunc(watcher_paused || replay_done() ? nullptr : on_replay_idle);
}

void on_replay_key(unsigned char key, int x, int y) {
  if (key == 'q' || key == 'Q') act(keyboard(key, x, y));
  if (key != 'p' && key != 'P') return;
  watcher_paused = !watcher_paused;
  follow_replay();
}

// A held key counts from its press to its release, however late the game handles its events.
//
// An X server repeats a held key with a release and a press each. GLUT can drop such pairs, but
// it tells a repeat's release from a real one by asking the server whether the key is down when
// it handles the event, and the game handles events only between its 25 ms ticks: the last
// repeat, sent just before the real release, is then handled after it, looks real, and its press
// climbs on. With detectable auto-repeat the server sends repeats as presses alone, so every
// release is real, and a press of the key already held is a repeat that is dropped here.
// Where the server cannot do that, GLUT's own check is the best there is.
key_repeats held_keys;
bool repeats_as_presses = false;

// The boxes in sight reach OpenGL as arrays, which Mesa copies into upload buffers that it takes
// from the heap and frees again, several megabytes a picture. By default glibc gives the top of
// the heap back to the system after such a free, and the next picture's buffers then fault every
// page in again: with 10,000 boxes in sight that alone held the game to 16 ticks a second. The
// heap keeps what it got instead; its peak is the same either way.
void keep_heap_for_pictures() {
#if defined(__GLIBC__)
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

void ignore_key_repeats() {
  Display* server = glXGetCurrentDisplay();
  Bool supported = False;
  repeats_as_presses = server != nullptr &&
                       XkbSetDetectableAutoRepeat(server, True, &supported) == True &&
                       supported == True;
  glutIgnoreKeyRepeat(repeats_as_presses ? 0 : 1);
}

// The window, before the level loads. GLUT takes X options (-display, -geometry, ...) from the
// arguments it is given: it gets only the program's name, so that a player's name or level
// starting with '-' stays the game's.
void open_window(char** argv) {
  int glut_argc = 1;
  glutInit(&glut_argc, argv);
  glutInitDisplayMode(GLUT_RGB | GLUT_DOUBLE | GLUT_DEPTH);
  glutInitWindowSize(600, 600);
  glutInitWindowPosition(40, 40);
  window = glutCreateWindow("Veltrask3D");
  ignore_key_repeats();
  set_up_picture();
}

// Key callbacks: the keys record input and run one tick in the core; the report is acted on here.
void on_key(unsigned char key, int x, int y) {
  if (repeats_as_presses && is_key_repeat(held_keys, key)) return;
  act(keyboard(key, x, y));
}
void on_key_up(unsigned char key, int x, int y) {
  note_key_release(held_keys, key);
  act(keyboardup(key, x, y));
}

// A pad's buttons are space: their press and release go through the key's own callbacks, so a
// pad's climb is a key press for the tick and its trace. GLUT polls the pad every
// `joystick_poll_ms`, well within a 25 ms tick.
constexpr int joystick_poll_ms = 10;
joystick_buttons pad;

void on_joystick(unsigned int buttons, int /*x*/, int /*y*/, int /*z*/) {
  switch (read_joystick(pad, buttons)) {
    case joystick_key::space_down:
      on_key(' ', 0, 0);
      break;
    case joystick_key::space_up:
      on_key_up(' ', 0, 0);
      break;
    case joystick_key::none:
      break;
  }
}

// Polled only when a pad is there when the game starts: without one GLUT's loop keeps sleeping
// until the next event while the game is paused.
void listen_to_joystick() {
  if (glutDeviceGet(GLUT_HAS_JOYSTICK) != 0) glutJoystickFunc(on_joystick, joystick_poll_ms);
}

}  // namespace
}  // namespace veltrask

int main(int argc, char** argv) {
  using namespace veltrask;
  keep_standard_descriptors();
  open_event_channel();
  open_replay_input();
  keep_heap_for_pictures();
  // Line-buffered even into a file or pipe, so that each trace line shows as it is written.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  platform_calls calls;
  calls.open_window = open_window;
  calls.after_act = follow_pause;
  if (replaying()) calls.after_act = follow_replay;
  start_game(argc, argv, calls);
  start_sound();

  glutDisplayFunc(display);
  if (replaying()) {
    glutKeyboardFunc(on_replay_key);
    follow_replay();
    glutReshapeFunc(resize);
    glutMainLoop();
    return 0;
  }
  glutKeyboardFunc(on_key);
  glutKeyboardUpFunc(on_key_up);
  listen_to_joystick();
  follow_pause();
  glutReshapeFunc(resize);
  glutMainLoop();
  return 0;
}
