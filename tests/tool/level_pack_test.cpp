// The pack of shipped levels as a player meets it: listed easiest first by the difficulty `check`
// measures, and the README's table of levels saying what `check` says of each, so that the list,
// the table and the tests all take their verdicts from the one check.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

using testing::run_tool;

std::string level_path(const std::string& name) {
  return testing::built_levels() + "/" + name + ".lvl";
}

// What check says of a shipped level: the speeds from 1 to 5 it is won at clear of every bound
// (as `levels` lists them), and its difficulty line at speed 2, after "difficulty at speed 2: ".
struct verdicts {
  std::string speeds;
  std::string difficulty;
};

verdicts check_of(const std::string& name, bool with_speeds) {
  verdicts found;
  for (int speed = 1; speed <= 5 && with_speeds; ++speed) {
    const auto plan = run_tool({"check", level_path(name), "--plan", "--speed",
                                std::to_string(speed), "--textures", testing::built_levels()});
    if (plan.status == 0) found.speeds += (found.speeds.empty() ? "" : " ") + std::to_string(speed);
  }
  const auto report = run_tool({"check", level_path(name), "--textures", testing::built_levels()});
  const std::string marker = "difficulty at speed 2: ";
  const std::size_t at = report.out.find(marker);
  if (at != std::string::npos) {
    const std::size_t from = at + marker.size();
    found.difficulty = report.out.substr(from, report.out.find('\n', from) - from);
  }
  return found;
}

// The cells of a Markdown table row, trimmed.
std::vector<std::string> cells(const std::string& row) {
  std::vector<std::string> found;
  std::stringstream parts(row);
  std::string cell;
  std::getline(parts, cell, '|');  // before the first bar
  while (std::getline(parts, cell, '|')) {
    const std::size_t first = cell.find_first_not_of(' ');
    const std::size_t last = cell.find_last_not_of(' ');
    found.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
  }
  if (!found.empty() && found.back().empty()) found.pop_back();
  return found;
}

// The levels are listed easiest first: their difficulties at speed 2 never fall.
TEST(LevelPack, IsOrderedByTheDifficultyCheckMeasures) {
  testing::temp_dir dir;
  double last = 0;
  std::string order;
  for (const std::string& name : testing::shipped_levels) {
    const verdicts found = check_of(name, false);
    ASSERT_FALSE(found.difficulty.empty()) << name << " has no difficulty";
    const double difficulty = std::stod(found.difficulty);
    order += name + " " + found.difficulty + "\n";
    EXPECT_GE(difficulty, last) << order;
    last = difficulty;
  }
}

// The README's table lists the shipped levels in their order, with the speeds check wins each at
// and the difficulty it measures, as check gives them.
TEST(LevelPack, TheReadmeTableSaysWhatCheckSays) {
  testing::temp_dir dir;
  std::istringstream readme(testing::read_file(VELTRASK_README));
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
  // The table runs from its header to the first line that is no row of it.
  for (std::string line; std::getline(readme, line);) {
    if (header.empty()) {
      if (line.rfind("| Level |", 0) == 0) header = cells(line);
    } else if (line.rfind("| `", 0) == 0) {
      rows.push_back(cells(line));
    } else if (line.rfind('|', 0) != 0) {
      break;
    }
  }
  const auto column = [&header](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t speeds = column("Won at speeds");
  const std::size_t difficulty = column("Difficulty at speed 2");
  ASSERT_LT(speeds, header.size()) << "no 'Won at speeds' column in the README's table";
  ASSERT_LT(difficulty, header.size()) << "no 'Difficulty at speed 2' column";
  ASSERT_EQ(rows.size(), testing::shipped_levels.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string& name = testing::shipped_levels[i];
    SCOPED_TRACE(name);
    ASSERT_GT(rows[i].size(), std::max(speeds, difficulty));
    EXPECT_EQ(rows[i][0], "`" + name + "`");
    const verdicts found = check_of(name, true);
    EXPECT_EQ(rows[i][speeds], found.speeds);
    // check says "2.1 (clearance 6.8 units, shortest warning 64 ticks, the way past ...)"; the
    // table "2.1 (6.8 units, 64 ticks)".
    const std::string& said = found.difficulty;
    const auto between = [&said](const std::string& before, const std::string& after) {
      const std::size_t from = said.find(before) + before.size();
      return said.substr(from, said.find(after, from) - from);
    };
    EXPECT_EQ(rows[i][difficulty], said.substr(0, said.find(" (")) + " (" +
                                       between("clearance ", " units") + " units, " +
                                       between("shortest warning ", " ticks") + " ticks)")
        << said;
  }
}

}  // namespace
}  // namespace veltrask
