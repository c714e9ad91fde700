// The pack of shipped levels as a player meets it: listed gentle to hard by the difficulty `check`
// measures, on a curve a person can climb, and the README's table of levels saying what the levels
// and `check`'s findings on them say, so that the list, the table and the tests all take their
// verdicts from the one check.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "level_table.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

using testing::level_row;

// Every shipped level's row, found once: each takes five checks, one of them weighing the
// level's forgiveness, so four levels are checked at a time.
const std::vector<level_row>& shipped_rows() {
  static const std::vector<level_row> rows = [] {
    const std::vector<std::string>& names = testing::shipped_levels;
    std::vector<level_row> found(names.size());
    constexpr std::size_t at_once = 4;
    for (std::size_t first = 0; first < names.size(); first += at_once) {
      std::vector<std::future<level_row>> rows_of;
      for (std::size_t i = first; i < std::min(first + at_once, names.size()); ++i) {
        rows_of.push_back(std::async(std::launch::async, testing::level_row_of,
                                     testing::built_levels(), names[i]));
      }
      for (std::size_t i = 0; i < rows_of.size(); ++i) found[first + i] = rows_of[i].get();
    }
    return found;
  }();
  return rows;
}

// The levels are listed gentle to hard: their difficulties at speed 2 (the share of flights
// with slipped timing that crash) never fall.
TEST(LevelPack, IsOrderedByTheDifficultyCheckMeasures) {
  double last = 0;
  std::string order;
  for (const level_row& row : shipped_rows()) {
    ASSERT_FALSE(row.difficulty.empty()) << row.name << " is not won at speed 2";
    order += row.name + " " + row.difficulty + "\n";
    EXPECT_GE(row.hardness, last) << order;
    last = row.hardness;
  }
}

// The curve a person can climb, in the shares of wins check measures with every press and release
// slipped by 25 ms or so: the first four levels win 90% or more, none wins more than 10 points
// above the one before it, and the last still wins 2% or more.
TEST(LevelPack, ClimbsACurveAPersonCanClimb) {
  const std::vector<level_row>& rows = shipped_rows();
  ASSERT_GE(rows.size(), 16U);
  std::string shares;
  for (const level_row& row : rows) shares += row.name + " " + row.difficulty + "\n";
  for (std::size_t i = 0; i < 4; ++i) EXPECT_GE(rows[i].win_share, 0.9) << shares;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_LE(rows[i].win_share, rows[i - 1].win_share + 0.1) << shares;
  }
  EXPECT_GE(rows.back().win_share, 0.02) << shares;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The rules of the curve and of the order, on a small pack whose faults are known: a rise of
// more than 10 points, a gentle level below its share, a last level that never wins, and a
// level placed after a gentler one by sight (or, by sight alike, by slips).
TEST(LevelPack, FindsTheFaultsOfACurveAndOfAnOrder) {
  std::vector<level_row> rows(4);
  const std::pair<double, double> shares[] = {{0.95, 0.9}, {0.8, 0.9}, {0.85, 0.905}, {0.01, 0.0}};
  const char* names[] = {"a", "b", "c", "d"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].name = names[i];
    rows[i].win_share = shares[i].first;
    rows[i].sight_share = shares[i].second;
  }
  EXPECT_EQ(joined(testing::curve_faults(rows, &level_row::win_share, 2, 0.9)),
            "b (2) wins 80%, below 90%\n"
            "the last, d, wins 1%, below 2%\n");
  rows[2].win_share = 0.91;
  EXPECT_EQ(joined(testing::curve_faults(rows, &level_row::win_share, 1, 0.9)),
            "c wins 91%, more than 10 points above b's 80%\n"
            "the last, d, wins 1%, below 2%\n");
  EXPECT_EQ(joined(testing::order_faults(rows)), "c comes after b but is gentler\n");
  rows[2].sight_share = 0.9;
  EXPECT_EQ(joined(testing::order_faults(rows)), "c comes after b but is gentler\n");
  rows[2].win_share = 0.8;
  EXPECT_EQ(joined(testing::order_faults(rows)), "");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The README's table lists the shipped levels in their order, with their titles, lengths, the
// speeds check wins each at and the difficulty it measures: it is what `readme_level_table`
// writes from the built levels.
TEST(LevelPack, TheReadmeTableIsTheLevelsData) {
  const std::string readme = testing::read_file(VELTRASK_README);
  const std::vector<std::string> written = lines_of(readme);
  const std::vector<std::string> wanted =
      lines_of(testing::with_level_rows(readme, shipped_rows()));
  ASSERT_EQ(written.size(), wanted.size());
  for (std::size_t i = 0; i < written.size(); ++i) {
    EXPECT_EQ(written[i], wanted[i])
        << "README.md line " << i + 1 << " differs: build the target readme_level_table";
  }
}

// Writing the table keeps the prose cells of each level's row, puts the rows in the levels' order
// and leaves everything around the table alone.
TEST(LevelPack, TheTableIsWrittenAroundItsProse) {
  const std::string readme =
      "# Levels\n\n"
      "| Level | Title | What it is like | Length: distance, ticks at speed 2 | Won at speeds | "
      "Slipped flights at speed 2 | By sight at speed 2: 150 / 200 / 250 ms | Seen |\n"
      "|---|---|---|---|---|---|---|---|\n"
      "| `b` | Old B | Bumpy | 1, 2 (0 s) | 1 | 9% crash | 1 / 1 / 1% | b.png |\n"
      "| `a` | Old A | Airy | 1, 2 (0 s) | 1 | 9% crash | 1 / 1 / 1% | a.png |\n"
      "\nAfter the table.\n";
  const std::vector<level_row> rows = {
      {"a", "Alpha", "700, 316 (8 s)", "1 2 3", "1.2% crash", 1.24, 0.98, "100 / 90 / 50%", 0.9},
      {"b", "Beta", "1500, 558 (14 s)", "2", "2.1% crash", 2.1, 0.97, "90 / 50 / 5%", 0.5},
      {"c", "Gamma", "10, 5 (0 s)", "", "3% crash", 3, 0.96, "", 0}};
  EXPECT_EQ(
      testing::with_level_rows(readme, rows),
      "# Levels\n\n"
      "| Level | Title | What it is like | Length: distance, ticks at speed 2 | Won at speeds "
      "| Slipped flights at speed 2 | By sight at speed 2: 150 / 200 / 250 ms | Seen |\n"
      "|---|---|---|---|---|---|---|---|\n"
      "| `a` | Alpha | Airy | 700, 316 (8 s) | 1 2 3 | 1.2% crash | 100 / 90 / 50% | a.png |\n"
      "| `b` | Beta | Bumpy | 1500, 558 (14 s) | 2 | 2.1% crash | 90 / 50 / 5% | b.png |\n"
      "| `c` | Gamma |  | 10, 5 (0 s) |  | 3% crash |  |  |\n"
      "\nAfter the table.\n");
}

}  // namespace
}  // namespace veltrask
