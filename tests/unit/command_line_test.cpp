// The command line `veltrask3d speed name [level_file_name]`: the argument count, the level mode,
// the speed and the player name.
#include "core/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "core/main.h"

namespace veltrask {
namespace {

// The count includes the program name, as in main, but no null pointer follows the last argument
// here.
void parse(const std::vector<const char*>& args) {
  parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, AWrongArgumentCountEndsWithTheUsageText) {
  const std::string usage =
      std::string(
          "Bad number of arguments. Syntax : veltrask3d speed name [level_file_name].\n"
          " If level_file_name is not given, veltrask3d will generate a random level.\n\n[i] ") +
      web_address + "\n";
  const std::vector<std::vector<const char*>> wrong = {
      {"veltrask3d"},
      {"veltrask3d", "2"},
      {"veltrask3d", "2", "alice", "one.lvl", "extra"},
      {"veltrask3d", "2", "alice", "one.lvl", "extra", "more"},
  };
  for (const auto& args : wrong) {
    SCOPED_TRACE(::testing::Message() << args.size() << " arguments");
    try {
      parse(args);
      ADD_FAILURE() << "parse_command_line returned";
    } catch (const fatal_error& failure) {
      EXPECT_EQ(failure.message, usage);
    }
    // A refused line leaves all three globals at their start values, so a case that stored
    // something before failing shows up here.
    EXPECT_EQ(_pwr_, 2.0F);
    EXPECT_STREQ(highscorer, "");
    EXPECT_EQ(level_file_name, "");
  }
}

TEST(CommandLine, TwoArgumentsFlyTheRandomTunnel) {
  parse({"veltrask3d", "4.5", "alice"});
  EXPECT_EQ(random_level, 1);
  // This text stands in for a file name; the tunnel's score table is named after it too.
  EXPECT_EQ(level_file_name, "random generated");
  EXPECT_EQ(_pwr_, 4.5F);
  EXPECT_STREQ(highscorer, "alice");
}

TEST(CommandLine, ThreeArgumentsFlyALevelFile) {
  // The "./" in the path shows that the name is kept exactly as given, not normalized.
  parse({"veltrask3d", "3", "bob", "levels/./one.lvl"});
  EXPECT_EQ(random_level, 0);
  EXPECT_EQ(level_file_name, "levels/./one.lvl");
  EXPECT_EQ(_pwr_, 3.0F);
  EXPECT_STREQ(highscorer, "bob");
}

// The speed is read as "%f" reads it: a leading number counts whatever follows; text that does not
// begin with a number keeps the start speed 2.0.
TEST(CommandLine, ReadsTheSpeedLikeScanf) {
  const struct {
    const char* text;
    float speed;
  } cases[] = {
      {"abc", 2.0F}, {"", 2.0F},   {"3.5xyz", 3.5F}, {"-5", -5.0F},
      {"  7", 7.0F}, {"1e2", 100}, {"0", 0.0F},      {".25", 0.25F},
  };
  for (const auto& c : cases) {
    // Text without a number leaves the speed alone, so each case starts from 2.0 again; otherwise
    // "abc" placed after "1e2" would find 100.
    _pwr_ = 2.0F;
    parse({"veltrask3d", c.text, "alice"});
    EXPECT_EQ(_pwr_, c.speed) << '"' << c.text << '"';
  }
}

TEST(CommandLine, ASpeedThatIsNotFiniteEndsWithAMessage) {
  // 1e39 is a plain number but lies beyond the largest float, about 3.4e38, so it counts as
  // infinite.
  for (const char* text : {"nan", "inf", "-inf", "infinity", "1e39"}) {
    try {
      parse({"veltrask3d", text, "alice"});
      ADD_FAILURE() << text << " was accepted";
    } catch (const fatal_error& failure) {
      // The message has to quote the text as it was typed, not the value read from it.
      EXPECT_NE(failure.message.find(text), std::string::npos) << failure.message;
    }
    // The refused value must not reach the global speed.
    EXPECT_EQ(_pwr_, 2.0F) << text;
  }
}

// The name fills `highscorer` NUL-terminated within its 20 bytes, zeros behind it.
TEST(CommandLine, CutsThePlayerNameTo19Characters) {
  const std::string long_name(300, 'x');
  const struct {
    std::string name;
    std::string kept;
  } cases[] = {
      {long_name, std::string(19, 'x')},
      {std::string(20, 'y'), std::string(19, 'y')},
      {std::string(19, 'z'), std::string(19, 'z')},
      {"bo", "bo"},
      {"", ""},
  };
  // The cases run from long names to short ones on purpose of the check: "bo" follows nineteen
  // 'z', so any of them left behind it would fail the comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    parse({"veltrask3d", "2", c.name.c_str()});
    std::string expected = c.kept;
    expected.resize(sizeof highscorer, '\0');
    // Building the string with an explicit length compares all 20 bytes, including those after the
    // first NUL.
    EXPECT_EQ(std::string(highscorer, sizeof highscorer), expected);
  }
}

}  // namespace
}  // namespace veltrask
