#include "core/key_repeat.h"

namespace veltrask {
namespace {

// The same key with and without shift: 'p' pressed, shift pressed, the key released as 'P'.
int folded(unsigned char key) {
  return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;
}

}  // namespace

bool is_key_repeat(key_repeats& keys, unsigned char key) {
  const int pressed = folded(key);
  if (pressed == keys.held) return true;
  keys.held = pressed;
  return false;
}

void note_key_release(key_repeats& keys, unsigned char key) {
  if (folded(key) == keys.held) keys.held = -1;
}

}  // namespace veltrask
