#include "core/keyboard.h"

#include "core/main.h"
#include "core/view.h"

namespace veltrask {

namespace {

// The input a pressed key records: a held space, and what the key asks for.
tick_input read_key_press(unsigned char key) {
  tick_input input = held_input();
  switch (key) {
    case ' ':
      input.climb_held = true;
      input.climb_pressed = true;
      break;
    case 'P':
    case 'p':
      input.pause = true;
      break;
    case 'U':
    case 'u':
      input.resume = true;
      break;
    case 'Q':
    case 'q':
      input.quit = true;
      break;
    default:
      break;
  }
  return input;
}

}  // namespace

tick_report keyboard(unsigned char key, int /*x*/, int /*y*/) {
  const tick_input input = read_key_press(key);
  if (input.quit) {
    tick_report report;
    report.quit = true;
    return report;
  }
  spacehold = input.climb_held ? 1 : 0;
  apply_input(input);
  display();
  return engine(input);
}

tick_report keyboardup(unsigned char key, int /*x*/, int /*y*/) {
  if (key == ' ') spacehold = 0;
  display();
  return engine(held_input());
}

}  // namespace veltrask
