/*
 * Turns key presses and releases into ticks. A press updates spacehold and the pause state,
 * redraws, then runs engine; a release clears spacehold first when the key is space. What the key
 * changed is added to the report engine returns. Quit returns early, with no redraw or tick.
 */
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
  // Read before apply_input, so that U in a running game reports no resume.
  const bool was_paused = _pause_ != 0;
  apply_input(input);
  const bool paused = _pause_ != 0;
  display();
  tick_report report = engine(input);
  report.paused = input.pause && !was_paused;
  report.resumed = input.resume && was_paused && !paused;
  return report;
}

tick_report keyboardup(unsigned char key, int /*x*/, int /*y*/) {
  // Taken before spacehold is cleared, which would lose it.
  const bool released = key == ' ' && spacehold != 0;
  if (key == ' ') spacehold = 0;
  display();
  tick_report report = engine(held_input());
  report.space_released = released;
  return report;
}

}  // namespace veltrask
