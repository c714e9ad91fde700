/*
 * Measures a level by checking it at five speeds, turns the findings into one row of text cells
 * and numbers, and writes such rows into the Markdown table of a README. The same rows feed two
 * rule checks that return their faults as sentences, so an empty list means the rule holds. Rows
 * carry everything between the steps: the numbers serve the rules, the text cells serve the table.
 * An unreadable file, or a README without the expected table or columns, ends in a
 * std::runtime_error.
 */
#include "level_table.h"

#include <cmath>
#include <cstddef>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "check/level_check.h"
#include "common/number_text.h"
#include "format/file_io.h"
#include "source/level_file.h"

namespace veltrask::testing {

namespace {

using tool::number;

std::string whole_file(const std::string& path) {
  const std::optional<std::string> text = read_regular_file(path, 1U << 24U, true);
  if (!text) throw std::runtime_error("cannot read " + path);
  return *text;
}

// The tab is part of the match, so a level "gate" does not take the line of "gates". The first
// matching line wins, and a level without one is titled by its own name.
std::string title_of(const std::string& folder, const std::string& name) {
  std::istringstream lines(whole_file(folder + "/levels.tsv"));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(name + "\t", 0) == 0) return line.substr(name.size() + 1);
  }
  return name;
}

// The cells of a Markdown table row, trimmed.
std::vector<std::string> cells(const std::string& row) {
  // An empty last cell is dropped along with anything blank after the closing bar: "| a | b |  |"
  // gives two cells. Callers that index by column must first resize the row to the heading's
  // width.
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

std::string row_text(const std::vector<std::string>& row) {
  std::string text = "|";
  for (const std::string& cell : row) text += " " + cell + " |";
  return text;
}

}  // namespace

// The speeds won are gathered at every speed, the rest only at speed 2. A level with no plan there
// keeps an empty difficulty, which callers can test for.
level_row level_row_of(const std::string& folder, const std::string& name) {
  const level_record level = tool::read_level(folder + "/" + name + ".lvl");
  level_row row;
  row.name = name;
  row.title = title_of(folder, name);
  for (int speed = 1; speed <= 5; ++speed) {
    const tool::check_result result =
        tool::check_level(level, {static_cast<float>(speed), folder, speed == 2});
    if (tool::won(result)) {
      // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of a literal joined to a
      // string at -O2.
      if (!row.won_at.empty()) row.won_at += ' ';
      row.won_at += std::to_string(speed);
    }
    if (speed != 2 || !result.plan) continue;
    for (const tool::sight_share& share : result.by_sight) {
      // Shares are rounded to a tenth of a percent: 0.905 becomes 905, then 90.5. The percent sign
      // is added once after the loop, giving "100 / 90 / 50%".
      row.by_sight +=
          (row.by_sight.empty() ? "" : " / ") + number(std::round(share.win_share() * 1000) / 10);
      // The 200 ms share alone stands for the level when order_faults compares rows.
      if (share.reaction_ms == 200) row.sight_share = share.win_share();
    }
    if (!row.by_sight.empty()) row.by_sight += "%";
    const tool::winning_plan& plan = *result.plan;
    row.hardness = tool::difficulty(plan);
    // The seconds at 40 ticks a second.
    row.length = number(level.course.max_z) + ", " + std::to_string(plan.win_tick) + " (" +
                 std::to_string(std::lround(static_cast<double>(plan.win_tick) / 40)) + " s)";
    row.win_share = plan.forgiving.win_share;
    row.difficulty = number(std::round(row.hardness * 10) / 10) + "% crash (" +
                     number(std::round(row.win_share * 1000) / 10) + "% win with 25 ms slips, " +
                     std::to_string(plan.forgiving.slack * 25) + " ms slack)";
  }
  return row;
}

// The member pointer lets one set of rules judge either share, by slips or by sight. Each level is
// compared only with the one just before it, so a series of small rises passes.
std::vector<std::string> curve_faults(const std::vector<level_row>& rows, double level_row::*share,
                                      std::size_t gentle, double gentle_share) {
  std::vector<std::string> faults;
  const auto percent = [](double value) { return number(std::round(value * 1000) / 10) + "%"; };
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const level_row& row = rows[i];
    if (i < gentle && row.*share < gentle_share) {
      faults.push_back(row.name + " (" + std::to_string(i + 1) + ") wins " + percent(row.*share) +
                       ", below " + percent(gentle_share));
    }
    // The 1e-9 keeps floating-point rounding from reporting a rise of exactly 10 points. After
    // 0.8, a share of 0.85 passes and 0.91 is a fault.
    if (i > 0 && row.*share > rows[i - 1].*share + 0.1 + 1e-9) {
      faults.push_back(row.name + " wins " + percent(row.*share) + ", more than 10 points above " +
                       rows[i - 1].name + "'s " + percent(rows[i - 1].*share));
    }
  }
  if (!rows.empty() && rows.back().*share < 0.02) {
    faults.push_back("the last, " + rows.back().name + ", wins " + percent(rows.back().*share) +
                     ", below 2%");
  }
  return faults;
}

std::vector<std::string> order_faults(const std::vector<level_row>& rows) {
  std::vector<std::string> faults;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const level_row& before = rows[i - 1];
    const level_row& row = rows[i];
    // A higher share means a gentler level. Sight decides first, and slips count only when the
    // sight shares are exactly equal; rows alike in both are in order.
    if (row.sight_share > before.sight_share ||
        (row.sight_share == before.sight_share && row.win_share > before.win_share)) {
      faults.push_back(row.name + " comes after " + before.name + " but is gentler");
    }
  }
  return faults;
}

std::string with_level_rows(const std::string& readme, const std::vector<level_row>& rows) {
  std::vector<std::string> lines;
  std::istringstream text(readme);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  std::size_t header = 0;
  while (header < lines.size() && lines[header].rfind("| Level |", 0) != 0) ++header;
  // Besides a missing header this catches one on the last line, so the rule line below it exists
  // and header + 2 is a valid position.
  if (header + 1 >= lines.size()) throw std::runtime_error("no table of levels");
  // The table runs from its header and rule to the first line that is no row of it.
  std::size_t end = header + 2;
  while (end < lines.size() && lines[end].rfind('|', 0) == 0) ++end;

  const std::vector<std::string> heading = cells(lines[header]);
  const auto column = [&heading](const std::string& name) {
    for (std::size_t i = 0; i < heading.size(); ++i) {
      if (heading[i] == name) return i;
    }
    throw std::runtime_error("no column '" + name + "' in the table of levels");
  };
  const std::size_t title = column("Title");
  const std::size_t length = column("Length: distance, ticks at speed 2");
  const std::size_t won_at = column("Won at speeds");
  const std::size_t difficulty = column("Slipped flights at speed 2");
  const std::size_t by_sight = column("By sight at speed 2: 150 / 200 / 250 ms");

  // Old rows are keyed by their first cell, backticks included, before the table is replaced. If a
  // level is listed twice, the later row is kept.
  std::map<std::string, std::vector<std::string>> written;
  for (std::size_t i = header + 2; i < end; ++i) {
    std::vector<std::string> row = cells(lines[i]);
    if (!row.empty()) written[row[0]] = row;
  }
  std::vector<std::string> table;
  for (const level_row& level : rows) {
    const std::string name = "`" + level.name + "`";
    // A level new to the table gets an empty row here, which the resize pads to full width.
    // Columns not assigned below keep their old prose; old rows of levels not in the list are left
    // out.
    std::vector<std::string> row = written[name];
    row.resize(heading.size());
    row[0] = name;
    row[title] = level.title;
    row[length] = level.length;
    row[won_at] = level.won_at;
    row[difficulty] = level.difficulty;
    row[by_sight] = level.by_sight;
    table.push_back(row_text(row));
  }
  // The positions are computed afresh for the insert because erasing invalidates iterators from
  // that point on.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header + 2),
              lines.begin() + static_cast<std::ptrdiff_t>(end));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(header + 2), table.begin(), table.end());
  std::string result;
  for (const std::string& line : lines) result += line + "\n";
  // The loop ends every line with a newline, so one is taken back if the README's last line had
  // none.
  if (!readme.empty() && readme.back() != '\n') result.pop_back();
  return result;
}

}  // namespace veltrask::testing
