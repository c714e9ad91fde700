#include "keyboard.h"

#include <cstdlib>

#include "engine.h"
#include "flight.h"
#include "main.h"
#include "view.h"

namespace veltrask {

void keyboard(unsigned char key, int /*x*/, int /*y*/) {
  switch (key) {
    case ' ':
      pwr = static_cast<float>(climb_speed);
      spacehold = 1;
      break;
    case 'P':
    case 'p':
      _pause_ = 1;
      break;
    case 'U':
    case 'u':
      // A crashed game stays over; a won one may be resumed.
      _pause_ = gover == 1 ? 1 : 0;
      break;
    case 'Q':
    case 'q':
      std::exit(39);
    default:
      break;
  }
  display();
  engine();
}

void keyboardup(unsigned char key, int /*x*/, int /*y*/) {
  if (key == ' ') spacehold = 0;
  display();
  engine();
}

}  // namespace veltrask
