// Repeats told from presses when the window system sends a held key's repeats as presses alone:
// only the key pressed last repeats, and only until it is released.
#include "core/key_repeat.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace veltrask {
namespace {

// One key event: a press ('+') or a release ('-') of a key.
struct key_event {
  char kind;
  unsigned char key;
};

struct repeat_case {
  std::string name;
  std::vector<key_event> events;
  std::string passed;  // per press, in order: 'y' passed on to the game, 'n' dropped as a repeat
};

// Failures name the case rather than dump its bytes.
void PrintTo(const repeat_case& events, std::ostream* out) {
  *out << events.name;
}

class KeyRepeats : public ::testing::TestWithParam<repeat_case> {};

TEST_P(KeyRepeats, DropsOnlyRepeatsOfTheHeldKey) {
  key_repeats keys;
  std::string passed;
  for (const key_event& event : GetParam().events) {
    if (event.kind == '+') {
      passed += is_key_repeat(keys, event.key) ? 'n' : 'y';
    } else {
      note_key_release(keys, event.key);
    }
  }
  EXPECT_EQ(passed, GetParam().passed);
}

INSTANTIATE_TEST_SUITE_P(
    Events, KeyRepeats,
    ::testing::Values(
        repeat_case{"HeldSpaceRepeats", {{'+', ' '}, {'+', ' '}, {'+', ' '}, {'-', ' '}}, "ynn"},
        repeat_case{"PressAfterReleaseIsReal",
                    {{'+', ' '}, {'-', ' '}, {'+', ' '}, {'+', ' '}, {'-', ' '}, {'+', ' '}},
                    "yyny"},
        // A second key stops the first one's repeats and starts its own.
        repeat_case{"AnotherKeyTakesOverTheRepeats",
                    {{'+', ' '}, {'+', ' '}, {'+', 'x'}, {'+', 'x'}, {'-', 'x'}, {'-', ' '}},
                    "ynyn"},
        // Space let go while x is held and repeating: x's repeats stay repeats, and a new
        // press of space is real.
        repeat_case{"ReleaseOfAnEarlierKey",
                    {{'+', 'x'}, {'+', ' '}, {'-', 'x'}, {'+', ' '}, {'-', ' '}, {'+', ' '}},
                    "yyny"},
        repeat_case{"ReleaseOfAnotherKeyEndsNoRepeat", {{'+', ' '}, {'-', 'x'}, {'+', ' '}}, "yn"},
        // Shift pressed or let go while a letter is held changes its character, not the key.
        repeat_case{
            "LetterCaseIsTheSameKey",
            {{'+', 'p'}, {'+', 'P'}, {'-', 'P'}, {'+', 'P'}, {'+', 'p'}, {'-', 'p'}, {'+', 'q'}},
            "ynyny"}),
    [](const ::testing::TestParamInfo<repeat_case>& info) { return info.param.name; });

}  // namespace
}  // namespace veltrask
