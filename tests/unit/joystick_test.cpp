// A pad's buttons as the space key: the polls' masks turned into presses and releases of space.
#include "core/joystick.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace veltrask {
namespace {

struct poll_case {
  std::string name;
  std::vector<unsigned int> masks;  // one per poll
  std::string keys;                 // per poll: '+' space down, '-' space up, '.' nothing
};

void PrintTo(const poll_case& polls, std::ostream* out) {
  *out << polls.name;
}

class JoystickPolls : public ::testing::TestWithParam<poll_case> {};

TEST_P(JoystickPolls, AnyButtonIsSpace) {
  joystick_buttons pad;
  std::string keys;
  for (const unsigned int mask : GetParam().masks) {
    switch (read_joystick(pad, mask)) {
      case joystick_key::space_down:
        keys += '+';
        break;
      case joystick_key::space_up:
        keys += '-';
        break;
      case joystick_key::none:
        keys += '.';
        break;
    }
  }
  EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Polls, JoystickPolls,
    ::testing::Values(poll_case{"nothing pressed", {0, 0, 0}, "..."},
                      // A held button is held space: one press however many polls see it down.
                      poll_case{"one button held, then let go", {0, 1, 1, 1, 0, 0}, ".+..-."},
                      poll_case{"a high button climbs like the first", {0x8000, 0}, "+-"},
                      // A second button while the first stays down, and the first let go before it:
                      // the climb goes on until the last button is up.
                      poll_case{"two buttons overlapping", {1, 3, 2, 0}, "+..-"},
                      poll_case{"one button swapped for another between polls", {1, 2, 0}, "+.-"},
                      poll_case{"quick taps", {4, 0, 4, 0}, "+-+-"}),
    [](const ::testing::TestParamInfo<poll_case>& info) {
      std::string name;
      for (const char c : info.param.name)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
}  // namespace veltrask
