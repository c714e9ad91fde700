#include "shell/shell.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "core/events.h"
#include "core/highscore.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/traces.h"
#include "core/view.h"

namespace veltrask {

namespace {

// This game's entry in the ten-best table.
struct score_record {
  bool recorded = false;        // the score went to the table, or is on its way
  float recorded_score = 0.0F;  // the score it last went with
  float best_score = 0.0F;      // the best score it went with: the game's one entry
  entry_result result = entry_result::not_entered;  // what the last try did
  table_entry entry;                                // the write, while it waits
};
score_record record;
// A replay: the table is not this flight's to write; its tries are answered by this.
entry_result (*table_stand_in)(table_entry& entry) = nullptr;

// Tells the player, beside the traces, that the score did not reach the table, whether it is
// kept for the next game, and how to find what holds the table.
void tell_not_written(const char* why) {
  std::string kept_why;
  const bool kept = keep_for_later(record.entry, kept_why);
  const std::string kept_text =
      kept ? "It is kept beside the table and goes in at your next game on this level that "
             "finds the table free"
           : "It could not be kept for a later game (" + kept_why + ")";
  std::fprintf(stderr,
               "Veltrask3D: your score %.0f was not written to the highscore table %s: %s. %s; "
               "'lslocks' or 'fuser -v %s' shows the program that holds the table.\n",
               static_cast<double>(record.entry.new_score), record.entry.path.c_str(), why,
               kept_text.c_str(), record.entry.path.c_str());
}

table_answer answer_of(entry_result result) {
  switch (result) {
    case entry_result::entered:
      return table_answer::entered;
    case entry_result::not_entered:
      return table_answer::not_entered;
    case entry_result::waiting:
      return table_answer::waiting;
    case entry_result::given_up:
      break;
  }
  return table_answer::given_up;
}

// One try at the write, and what it means for the end screen and the listeners (a write that
// goes on waiting was told so already).
entry_result try_write() {
  const bool was_waiting = table_write_waiting();
  record.result =
      table_stand_in != nullptr ? table_stand_in(record.entry) : try_table_entry(record.entry);
  if (record.result != entry_result::waiting || !was_waiting) {
    publish_table_answer(answer_of(record.result), record.entry.rank, record.entry.new_score,
                         record.entry.made);
  }
  if (record.result == entry_result::entered) ghigh = 1;
  if (record.result == entry_result::given_up && table_stand_in == nullptr) {
    tell_not_written("another program held it for 10 s");
  }
  return record.result;
}

}  // namespace

void act_on_tick(const tick_report& report) {
  publish_report(report);
  if (report.crashed || report.won) record_score(report.score);
  print_end_traces(report);
  if (!report.ran) return;
  if (random_level != 0) generate_level_frames(report.frames_to_append);
  display();
}

void run_tick() {
  act_on_tick(engine(held_input()));
}

entry_result record_score(float score) {
  if (table_write_waiting()) {
    // Nothing is written yet: the entry waiting goes in with the best score this game reached.
    record.entry.new_score = std::max(record.entry.new_score, score);
    record.recorded_score = score;
    record.best_score = std::max(record.best_score, score);
    return record.result;
  }
  if (!record.recorded) {
    record.entry = start_table_entry(score, nullptr);
    record.best_score = score;
  } else if (score != record.recorded_score) {
    // A resumed game's one entry: moved up to a higher score, kept where it is for a lower one.
    record.entry = start_table_entry(score, &record.best_score);
    record.best_score = std::max(record.best_score, score);
  } else {
    return record.result;
  }
  record.recorded = true;
  record.recorded_score = score;
  return try_write();
}

bool table_write_waiting() {
  return record.result == entry_result::waiting;
}

entry_result poll_table_write() {
  if (!table_write_waiting()) return record.result;
  try_write();
  if (!table_write_waiting()) display();
  return record.result;
}

void give_up_table_write() {
  if (!table_write_waiting()) return;
  record.result = entry_result::given_up;
  publish_table_answer(table_answer::given_up, 0, record.entry.new_score);
  // A replay quit before its recorded answer came has no score to keep.
  if (table_stand_in == nullptr)
    tell_not_written("the game was quit while another program held it");
}

entry_result finish_table_write() {
  while (table_write_waiting()) {
    std::this_thread::sleep_for(table_retry);
    poll_table_write();
  }
  return record.result;
}

void keep_scores_out_of_table(entry_result (*stand_in)(table_entry& entry)) {
  table_stand_in = stand_in;
}

void let_scores_into_table() {
  table_stand_in = nullptr;
}

void reset_score_record() {
  record = score_record{};
}

}  // namespace veltrask
