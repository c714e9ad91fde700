// The player's progress on a level, as `play` keeps it after each game and `levels` shows it.
#include "play/level_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrask::tool {
namespace {

// A game as play reads it from the events: ticks flown, how it ended, and where.
game_outcome game(long ticks, bool crashed, bool won, float distance) {
  game_outcome outcome;
  outcome.ticks = ticks;
  outcome.crashed = crashed;
  outcome.won = won;
  outcome.distance = distance;
  if (crashed || won) outcome.end_distance = distance;
  return outcome;
}

TEST(LevelProgress, EachGameTakenInAsTheListTellsIt) {
  struct step {
    game_outcome outcome;
    const char* words;  // on a level 1300 long, after the game
  };
  game_outcome won_then_flown_on = game(900, false, true, 1400);
  won_then_flown_on.end_distance = 1302;
  const std::vector<step> steps = {
      {game(0, false, false, 0), "-"},  // quit before the flight began: no try
      {game(200, true, false, 412.5F), "furthest 412 of 1300, 1 try"},
      {game(500, true, false, 978.9F), "furthest 978 of 1300, 2 tries"},
      {game(100, true, false, 205), "furthest 978 of 1300, 3 tries"},   // not further
      {game(300, false, false, 640), "furthest 978 of 1300, 4 tries"},  // quit mid-flight
      {won_then_flown_on, "won, 5 tries"},
      {game(50, true, false, 100), "won, 6 tries"},  // a crash after a win keeps it won
  };
  level_progress progress;
  for (const step& s : steps) {
    add_game(progress, s.outcome);
    EXPECT_EQ(progress_words(progress, 1300), s.words);
    EXPECT_EQ(progress_words(parse_progress(progress_text(progress)), 1300), s.words)
        << "the file did not keep it";
  }
}

TEST(LevelProgress, ADamagedFileCostsOnlyWhatItHeld) {
  const level_progress kept = parse_progress("tries 7\nwon 1\nfurthest 978.25\n");
  EXPECT_EQ(kept.tries, 7);
  EXPECT_TRUE(kept.won);
  EXPECT_FLOAT_EQ(kept.furthest, 978.25F);

  const level_progress damaged =
      parse_progress("tries -3\nwon\nfurthest nan\nnoise here\nfurthest 12x\n");
  EXPECT_EQ(damaged.tries, 0);
  EXPECT_FALSE(damaged.won);
  EXPECT_EQ(damaged.furthest, 0.0F);

  const level_progress cut = parse_progress("tries 4\nwon 0\nfurth");
  EXPECT_EQ(cut.tries, 4);
  EXPECT_EQ(cut.furthest, 0.0F);
}

}  // namespace
}  // namespace veltrask::tool
