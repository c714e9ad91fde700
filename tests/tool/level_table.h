// The README's table of shipped levels as data: the cells of each level's row that come from the
// level itself (its title and what `check` finds of it), and the README's text with those cells
// written in. The README's prose cells (what a level is like, its pictures) are kept as written.
#pragma once

#include <string>
#include <vector>

namespace veltrask::testing {

struct level_row {
  std::string name;
  std::string title;       // from the first comment line of its source, as levels.tsv holds it
  std::string length;      // "700, 316 (8 s)": far end, ticks of check's flight at speed 2
  std::string won_at;      // "1 2 3": the whole speeds from 1 to 5 won clear of every bound
  std::string difficulty;  // "9.2 (90.8% win with 25 ms slips, 50 ms slack)": at speed 2
  double hardness = 0;     // the difficulty's value
  double win_share = 0;    // the share of slipped flights at speed 2 that win, 0 to 1
  // "100 / 97.5 / 81%": the shares a player flying by sight wins at speed 2, reacting 150, 200 and
  // 250 ms late
  std::string by_sight;
  double sight_share = 0;  // the share won by sight at speed 2 reacting 200 ms late, 0 to 1
};

// What breaks the curve a person can climb, in the pack's order, on one measure: each level's
// share of wins (0 to 1) by `share`: the first `gentle` levels win at least `gentle_share`, no
// level wins more than 10 points more often than the one before it, and the last wins at least
// 2%. One line of words per broken rule; none when the curve holds.
std::vector<std::string> curve_faults(const std::vector<level_row>& rows, double level_row::*share,
                                      std::size_t gentle, double gentle_share);

// What breaks the pack's order: by the share won by sight at 200 ms, most first, and of equal
// shares by the share of slipped flights that win. One line of words per level out of place.
std::vector<std::string> order_faults(const std::vector<level_row>& rows);

// The row of the built level `folder`/NAME.lvl, its textures looked up in `folder`, and its title
// from `folder`/levels.tsv.
level_row level_row_of(const std::string& folder, const std::string& name);

// `readme` with the data cells of its table of levels (the table whose header starts
// "| Level |") made those of `rows`, one row per level in their order; the other cells of a
// level's row are kept from the row that names it. Throws std::runtime_error when there is no
// such table, or a column of data is missing from it.
std::string with_level_rows(const std::string& readme, const std::vector<level_row>& rows);

}  // namespace veltrask::testing
