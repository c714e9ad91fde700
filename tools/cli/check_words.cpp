/*
 * Turns the results of a level check into English sentences, sorted into notes and warnings, and
 * writes a winning plan as plain lines for scripts. words_of drives the work: it passes one
 * check_words through course_words, box_words and plan_words, which push finished sentences, so
 * the order of these calls is the order a reader sees. The *_text helpers return fragments that
 * their callers join. at_speed is built once, begins with a space and is appended straight after a
 * word. Boxes are numbered from 1, so a record is looked up at the number less one.
 */
#include "cli/check_words.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "common/printable_text.h"

namespace veltrask::tool {

namespace {

std::string range_text(float low, float high) {
  return number(low) + " to " + number(high);
}

// The level's y is worded as height and its z as distance, the names that level descriptions use.
std::string ranges_text(const box_body& box) {
  return "x " + range_text(box.min_x, box.max_x) + ", height " + range_text(box.min_y, box.max_y) +
         ", distance " + range_text(box.min_z, box.max_z);
}

// A distance as a reader takes it in: whole units, thousands grouped ("1,210").
std::string distance_text(double value) {
  // NaN and the infinities have no whole-number form, and llround gives no usable result once a
  // value does not fit its type. Such values go to number() instead; 1e15 stays well inside the
  // 64-bit limit of about 9.2e18.
  if (!std::isfinite(value) || std::abs(value) >= 1e15) return number(value);
  const std::string digits = std::to_string(std::llround(std::abs(value)));
  // The digits come from the absolute value, so the sign is put back here. llround takes halves
  // away from zero: -0.5 gives "-1", while -0.4 gives "0" and must not read "-0".
  std::string grouped = value <= -0.5 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the number of digits still to come is a multiple of three: in 1210
    // that is at i = 1, with three left. Without i > 0, 210 would become ",210".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

// A clearance to a hundredth of a unit, as the verdict takes it.
std::string clearance_text(double value) {
  // For example, 0.126 becomes 12.6, rounds to 13 and is shown as 0.13.
  return number(std::round(value * 100) / 100);
}

// Both ends of a span belong to it, so a span with equal ends is one tick long and is written as
// one number: spans 3 to 9 and 12 to 12 read "holding space in ticks 3-9, 12".
std::string plan_text(const winning_plan& plan) {
  if (plan.held.empty()) return "never holding space";
  std::string text = "holding space in ticks ";
  for (const held_span& span : plan.held) {
    // The first span is told by its address. This works because the loop takes the elements by
    // reference; the address of a copy would not match data().
    if (&span != plan.held.data()) text += ", ";
    text += std::to_string(span.first);
    if (span.last != span.first) {
      text += '-';
      text += std::to_string(span.last);
    }
  }
  return text;
}

std::string colour_text(const colour_fault& fault, const std::string& name) {
  std::string text = name + " has colour components outside 0 to 1";
  // A fault may be out of range, NaN or both, and the text grows to suit: a range, "(NaN)", or a
  // range followed by ", and NaN". low and high are printed as a range only when out_of_range is
  // set.
  if (fault.out_of_range) {
    text += " (from " + number(fault.low) + " to " + number(fault.high) + ")";
  }
  if (fault.nan) text += fault.out_of_range ? ", and NaN" : " (NaN)";
  text += "; the game clamps them";
  // A component a little over 1, such as 1.2, gets no advice. Above 1.5, as with 200, the colour
  // was probably written on the 0 to 255 scale, so the sentence adds how to convert it.
  if (fault.high > 1.5) {
    text += ", so " + number(fault.high) +
            " shows as 1: for 0-255 values write \"#rrggbb\" or divide by 255";
  }
  return text;
}

std::string texture_text(const box_finding& finding, const std::string& name) {
  const std::string box = name + ": texture \"" + printable(finding.texture_name) + "\"";
  const std::string path = printable(finding.path);
  // Shared ending for the troubles that stop the game. A file of the wrong size does not get it:
  // that case leaves the switch and is worded by the last return.
  const std::string stops = "; the game stops with \"Can't open texture file!\"";
  switch (finding.texture) {
    case texture_trouble::empty_name:
      return box + " has an empty name" + stops;
    case texture_trouble::missing:
      return box + " is missing (looked for " + path + ")" + stops;
    case texture_trouble::cannot_stat:
      return box + " cannot be looked at (" + path + ": " + finding.reason + ")" + stops;
    case texture_trouble::folder:
      return box + " is a folder (" + path + "), not a file" + stops;
    case texture_trouble::fifo:
      return box + " is a FIFO (" + path + "), not a file" + stops;
    case texture_trouble::socket:
      return box + " is a socket (" + path + "), not a file" + stops;
    case texture_trouble::device:
      return box + " is a device (" + path + "), not a file" + stops;
    case texture_trouble::not_regular:
      return box + " is not a regular file (" + path + ")" + stops;
    case texture_trouble::cannot_read:
      return box + " cannot be read (" + path + ": " + finding.reason + ")" + stops;
    case texture_trouble::wrong_size:
      break;
  }
  // A file shorter than level_texture_bytes leaves part of the picture without data, hence the
  // remark about black. For a longer file the size alone is reported.
  return box + " is " + std::to_string(finding.size) + " bytes, not 196,608 (256 x 256 RGB)" +
         (finding.size < level_texture_bytes ? "; the game shows the rest black" : "");
}

// One finding of a box in words; colour findings are worded apart, after the flights'.
std::string box_text(const box_finding& finding, const level_record& level,
                     const std::string& at_speed, const box_sources& sources) {
  const std::string name = box_name(finding.box, sources);
  // finding.box must lie between 1 and the number of records for every kind of fault, since the
  // record is looked up before the fault is known.
  const box_body& box = level.records[finding.box - 1].box;
  switch (finding.fault) {
    case box_fault::no_box:
      // Neighbouring records without a box can come as one finding that runs from box to last. The
      // count includes both ends, so 4 to 9 gives 6 records. A single record shows its header
      // byte; a run does not, as its bytes may differ in their other bits.
      if (finding.last == finding.box) {
        return name + " holds no box: its header byte " +
               fmt::format("0x{:02X}", level.records[finding.box - 1].header) +
               " has neither the colour bit 0x80 nor the texture bit 0x40, so the game keeps an "
               "empty record that is never drawn nor hit";
      }
      return name + " to " + box_name(finding.last, sources) + " (" +
             std::to_string(finding.last - finding.box + 1) +
             " records) hold no box: their header bytes have neither the colour bit 0x80 nor "
             "the texture bit 0x40, so the game keeps empty records that are never drawn nor "
             "hit";
    case box_fault::never_hit:
      return name + " can never be hit: its height " + range_text(box.min_y, box.max_y) +
             " or distance " + range_text(box.min_z, box.max_z) + " is empty";
    case box_fault::start_inside:
      return "the flight starts inside " + name;
    case box_fault::outside:
      return name + " lies outside the course: " + ranges_text(box);
    case box_fault::reaches_outside:
      return name + " reaches outside the course: " + ranges_text(box);
    case box_fault::beside:
      return name +
             " still stops every flight at its height and distance: the game does not test x";
    case box_fault::texture:
      return texture_text(finding, name);
    case box_fault::never_reached:
      // This is the one fault here worded with the speed: the answer holds for the speed that was
      // checked, and another speed may give another one.
      return name + " is out of every flight's reach" + at_speed +
             ": no flight comes to its height " + range_text(box.min_y, box.max_y) +
             " while at its distance " + range_text(box.min_z, box.max_z);
    case box_fault::narrow:
      return name + " is drawn across x " + range_text(finding.drawn_x[0], finding.drawn_x[1]) +
             " of the course's " + range_text(level.course.min_x, level.course.max_x) +
             " only, yet blocks the whole width: the game tests only height and distance, so a "
             "flight crashes into it wherever it is across the course when its height is "
             "between " +
             number(box.min_y) + " and " + number(box.max_y) + " and its distance between " +
             number(box.min_z) + " and " + number(box.max_z) + " (the bounds themselves are free)";
    case box_fault::colour:
      break;
  }
  return colour_text(finding.colour, name);
}

// What ends the last flights of a level that cannot be won: the boxes, with their ranges, and
// for a box that leaves part of the course's width free, that the game never tests x.
std::string stoppers_text(const stop& stopped, const level_record& level,
                          const box_sources& sources) {
  const box_body& course = level.course;
  std::string names;
  // Numbers of the boxes that do not cover the course's width, joined by commas; narrow counts
  // them, to choose between "Box" and "Boxes" below.
  std::string beside;
  std::size_t narrow = 0;
  // Inside this loop the name number is a box's number and hides the function number(), so bounds
  // are formatted through ranges_text here.
  for (const std::size_t number : stopped.boxes) {
    const box_body& box = level.records[number - 1].box;
    names += names.empty() ? "" : "; ";
    names += box_name(number, sources) + " (" + ranges_text(box) + ")";
    // This negates a test for covering the whole width, so a NaN bound, whose comparisons are
    // false, counts as not covering it. On a course from -20 to 20, a box from -10 to 20 is listed
    // because -10 <= -20 fails.
    if (!(box.min_x <= course.min_x && course.max_x <= box.max_x)) {
      beside += beside.empty() ? "" : ", ";
      beside += std::to_string(number);
      ++narrow;
    }
  }
  // With no box to name, the course's height bounds are given if they ended the flights. Otherwise
  // nothing is added and the caller's sentence ends at the distance.
  if (names.empty()) return stopped.course_bounds ? "; the course's height bounds end them" : "";
  // Flights that leave the course there too would hit the box without it: the box is the news.
  std::string text = "; stopped there by " + names;
  if (!beside.empty()) {
    text +=
        narrow == 1 ? ". Box " + beside + " does not cover" : ". Boxes " + beside + " do not cover";
    text += " the course's x " + range_text(course.min_x, course.max_x) +
            ", but x is never tested: a box blocks the whole width at its height and distance";
  }
  return text;
}

// The summary note is pushed for every course. The findings after it are tested independently, so
// one course can collect several warnings.
void course_words(const check_result& result, const level_record& level, check_words& words) {
  const box_body& course = level.course;
  const course_findings& found = result.course;
  words.notes.push_back(std::to_string(level.records.size()) + " records; course height " +
                        range_text(course.min_y, course.max_y) + ", x " +
                        range_text(course.min_x, course.max_x) + ", far end at distance " +
                        number(course.max_z));
  if (found.no_room) {
    words.warnings.push_back("the course height " + range_text(course.min_y, course.max_y) +
                             " leaves no room to fly");
  }
  // A far end at or behind the start is already passed when the flight begins, hence "more than at
  // once". A NaN far end can never be passed, as comparisons with NaN are false, so for it the
  // sentence stops at "no flight can win".
  if (found.far_end_behind) {
    words.warnings.push_back("the far end, at distance " + number(course.max_z) +
                             ", is not ahead of the start: no flight can win" +
                             (std::isnan(course.max_z) ? "" : " more than at once"));
  }
  if (found.start_stored) {
    words.notes.push_back(
        "the start position stored in the file is not used: every flight "
        "starts at height 0, distance 0");
  }
  if (found.start_outside_height) {
    words.warnings.push_back("the flight starts at height 0, outside the course height " +
                             range_text(course.min_y, course.max_y) + ": it crashes at once");
  }
  if (found.start_outside_distance) {
    words.warnings.push_back("the flight starts at distance 0, outside the course's distance " +
                             range_text(course.min_z, course.max_z));
  }
}

// Ticks as the milliseconds they last, at 40 ticks a second.
std::string milliseconds(std::size_t ticks) {
  // One tick is 1000 / 40 = 25 ms, so 3 ticks give "75 ms".
  return std::to_string(ticks * 25) + " ms";
}

std::string seconds(std::size_t ticks) {
  // Since ticks / 40 is seconds, ticks / 4 is tenths of a second. These are rounded and divided by
  // 10: 50 ticks give 12.5, then 13, then 1.3 s. The cast keeps the division from dropping the
  // fraction.
  return number(std::round(static_cast<double>(ticks) / 4) / 10) + " s";
}

// A share of flights in percent, to a tenth.
std::string percent(double share) {
  // For example, 0.8742 becomes 874.2, then 874, and is shown as 87.4%.
  return number(std::round(share * 1000) / 10) + "%";
}

// Where most flights by sight crash, in words: "box 12 at distance 400-420".
std::string crash_text(const crash_place& place, const box_sources& sources) {
  // Box 0 marks a crash into the course's height bounds. It has no record, so it must not reach
  // box_name.
  const std::string where =
      place.box == 0 ? std::string("the course's floor or ceiling") : box_name(place.box, sources);
  const std::string from = distance_text(place.from);
  const std::string to = distance_text(place.to);
  // The ends are compared as rounded text: 400.2 and 400.4 both read "400", which is then written
  // once.
  return where + " at distance " + (from == to ? from : from + "-" + to);
}

// What players flying by sight win, in words; the place most crash, at the typical delay.
std::string by_sight_text(const std::vector<sight_share>& shares, const box_sources& sources) {
  // Needs at least one share, because the middle entry is read below without a test. Both callers
  // check for an empty list first.
  std::string text = "a player wins";
  for (const sight_share& share : shares) {
    // First and last are told by address. first is tested before last, so a lone share reads as a
    // full phrase. Three shares read like "a player wins 90% of flights reacting 200 ms late, 70%
    // at 300 ms and 40% at 400 ms".
    const bool first = &share == shares.data();
    const bool last = &share == &shares.back();
    text += first ? " " : last ? " and " : ", ";
    text += percent(share.win_share()) +
            (first ? " of flights reacting " + std::to_string(share.reaction_ms) + " ms late"
                   : " at " + std::to_string(share.reaction_ms) + " ms");
  }
  // The middle entry stands for the typical player: index 1 of three, index 2 of four. This counts
  // on the shares being ordered by reaction time, and the text below counts on the commonest crash
  // place being first in crashes.
  const sight_share& typical = shares[shares.size() / 2];
  if (!typical.crashes.empty()) {
    text += "; at " + std::to_string(typical.reaction_ms) + " ms most of those that crash hit " +
            crash_text(typical.crashes.front(), sources);
  }
  return text;
}

// What would make the level gentler, from where its flights are tight and where players by
// sight crash.
std::string gentler_text(const winning_plan* plan, const std::vector<sight_share>& shares,
                         const box_sources& sources) {
  // Advice is gathered from two sources, and either may be absent: shares may be empty and plan
  // may be null.
  std::vector<std::string> changes;
  if (!shares.empty()) {
    const sight_share& typical = shares[shares.size() / 2];
    // Advice drawn from flights by sight is given when fewer than nine in ten win at the typical
    // delay and a crash place is known.
    if (typical.win_share() < 0.9 && !typical.crashes.empty()) {
      const crash_place& most = typical.crashes.front();
      changes.push_back(most.box == 0
                            ? "give the course more height near distance " +
                                  distance_text(most.from) + ", or a gentler climb or dive there"
                            : "widen the way past " + box_name(most.box, sources) +
                                  " or move it further from the box before, so it comes into "
                                  "sight sooner");
    }
  }
  // With samples at 0 no slipped flights were flown, so the plan's forgiveness figures are left
  // unread.
  if (plan != nullptr && plan->forgiving.samples > 0) {
    const forgiveness& forgiving = plan->forgiving;
    if (forgiving.tight_count == 1) {
      changes.push_back("widen the gap near distance " + distance_text(forgiving.tight_from));
    } else if (forgiving.tight_count > 1) {
      changes.push_back("widen the gaps or space the boxes further apart from distance " +
                        distance_text(forgiving.tight_from) + " to " +
                        distance_text(forgiving.tight_to));
    }
    // More holds leave more moments to get wrong: seven holds are 14 presses and releases. A plan
    // with that many holds that still wins nine flights in ten gets no such advice.
    if (forgiving.win_share < 0.9 && plan->held.size() > 6) {
      changes.push_back("ask for fewer presses: " + std::to_string(plan->held.size()) +
                        " must all come right");
    }
  }
  if (changes.empty()) return "nothing stands out to make gentler";
  std::string text = "to make it gentler, ";
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Three changes are joined as "a; b; and c". Testing i == 0 first lets a single change stand
    // without a joining word.
    text += i == 0 ? "" : i + 1 == changes.size() ? "; and " : "; ";
    text += changes[i];
  }
  return text;
}

// How far a person's timing may slip, in one paragraph: how long the tight stretches are, how
// many presses and releases must all hold, what players by sight win, what to change.
std::string forgiveness_text(const winning_plan& plan, const std::vector<sight_share>& shares,
                             const box_sources& sources) {
  const forgiveness& forgiving = plan.forgiving;
  std::string text;
  // tight_slack is a number of ticks, which milliseconds() converts. One tight moment has a single
  // place, tight_from, while several form a stretch that ends at tight_to.
  if (forgiving.tight_count == 0) {
    text = "no stretch asks for timing within " + milliseconds(tight_slack);
  } else if (forgiving.tight_count == 1) {
    text = "one press or release, at distance " + distance_text(forgiving.tight_from) +
           ", must keep within " + milliseconds(tight_slack);
  } else {
    text = "the longest tight stretch lasts " + seconds(forgiving.tight_ticks) +
           ", from distance " + distance_text(forgiving.tight_from) + " to " +
           distance_text(forgiving.tight_to) + ": " + std::to_string(forgiving.tight_count) +
           " presses and releases in a row there must each keep within " +
           milliseconds(tight_slack);
  }
  const std::size_t presses = plan.held.size();
  // A hold is one press and one release, so 3 holds give 6 moments.
  const std::size_t moments = 2 * presses;
  text += "; the flight presses space " + std::to_string(presses) +
          (presses == 1 ? " time" : " times") + ", and all " + std::to_string(moments) +
          " presses and releases must hold at once: ";
  // slack counts ticks: at 0 a slip of one tick already crashes, and 2 reads "up to 50 ms". A
  // slack that reaches slack_examined ran into the end of what was tried, so the true margin may
  // be wider, hence "(or more)".
  text += forgiving.slack == 0
              ? "a press or release " + milliseconds(1) + " early or late crashes"
              : "each alone may come up to " + milliseconds(forgiving.slack) + " early or late" +
                    (forgiving.slack >= slack_examined ? " (or more)" : "");
  text += ", and when every one slips at random (standard deviation " + milliseconds(1) + ", " +
          distance_text(static_cast<double>(forgiving.samples)) + " flights) " +
          percent(forgiving.win_share) + " of flights win";
  if (!shares.empty()) text += "; by sight, " + by_sight_text(shares, sources);
  return text + "; " + gentler_text(&plan, shares, sources);
}

// The most forgiving winning flight in words: the verdict with its clearance and presses, how
// far its timing may slip, the ways past boxes that come into sight late, and the difficulty.
void plan_words(const winning_plan& plan, const check_result& result, const std::string& at_speed,
                const box_sources& sources, check_words& words) {
  const verdict outcome = result.outcome;
  const std::string flown =
      ": " + plan_text(plan) + " (" + std::to_string(plan.win_tick) + " ticks in all)";
  const std::string presses = std::to_string(plan.held.size());
  // Any outcome other than won is worded as grazing a bound, so a plan must not come with a
  // verdict that denies the win.
  if (outcome == verdict::won) {
    words.notes.push_back("won" + at_speed + ": the most forgiving flight keeps at least " +
                          clearance_text(plan.clearance) +
                          " units from every bound, tightest at distance " +
                          distance_text(plan.tightest) + "; it presses space " + presses +
                          (plan.held.size() == 1 ? " time" : " times") + flown);
  } else {
    words.warnings.push_back("won" + at_speed +
                             " only by grazing a bound: the flight found comes within " +
                             clearance_text(plan.clearance) + " units of one at distance " +
                             distance_text(plan.tightest) + flown);
  }
  // forgiveness_text prints a win share and a flight count, which mean nothing without samples, so
  // it is called only in the other branch.
  if (plan.forgiving.samples == 0) {
    words.notes.push_back("forgiveness" + at_speed +
                          ": not measured: the flight is too long and crowded to fly again with "
                          "slipped timing");
  } else {
    words.notes.push_back("forgiveness" + at_speed + ": " +
                          forgiveness_text(plan, result.by_sight, sources));
  }
  for (const sight& seen : plan.sights) {
    // Sights with enough warning get no note of their own, but the summary below still takes the
    // shortest warning from the whole plan.
    if (seen.warning >= short_warning_ticks) continue;
    // hidden_by is 0 when no box is in the way and the passage lies outside the picture instead.
    const std::string hidden = seen.hidden_by == 0
                                   ? "out of the picture, above or below it,"
                                   : "hidden behind " + box_name(seen.hidden_by, sources);
    words.notes.push_back("the way past " + box_name(seen.box, sources) + " (distance " +
                          distance_text(seen.distance) + ") is " + hidden + " until " +
                          std::to_string(seen.warning) + " ticks before it");
  }
  std::string warned = "no box passed";
  if (const std::optional<sight> shortest = shortest_warning(plan)) {
    warned = "shortest warning " + std::to_string(shortest->warning) + " ticks, the way past " +
             box_name(shortest->box, sources) + " at distance " + distance_text(shortest->distance);
  }
  // Both texts open a parenthesis that the note below closes. difficulty() is already in percent,
  // so 12.34 is rounded to 12.3 here; percent() would multiply it by 100 again.
  const std::string crashes = plan.forgiving.samples == 0
                                  ? std::string("not measured (")
                                  : number(std::round(difficulty(plan) * 10) / 10) + "% (";
  words.notes.push_back("slipped flights that crash" + at_speed + ": " + crashes + "clearance " +
                        clearance_text(plan.clearance) + " units, " + warned + ")");
}

// The box findings of one kind in words, in the order found: the narrow boxes as notes, the
// colours apart (they come last), everything else as warnings.
void box_words(const check_result& result, const level_record& level, const std::string& at_speed,
               const box_sources& sources, bool colours, check_words& words) {
  for (const box_finding& finding : result.boxes) {
    // words_of calls this twice, with colours false and then true. A finding passes this test in
    // exactly one of the two calls, so none is dropped or repeated.
    if ((finding.fault == box_fault::colour) != colours) continue;
    std::vector<std::string>& list =
        finding.fault == box_fault::narrow ? words.notes : words.warnings;
    list.push_back(box_text(finding, level, at_speed, sources));
  }
}

}  // namespace

check_words words_of(const check_result& result, const level_record& level,
                     const box_sources& sources) {
  check_words words;
  const std::string at_speed = " at speed " + number(result.speed);
  course_words(result, level, words);
  if (result.textured_boxes > 0) {
    words.notes.push_back("textured boxes: " + std::to_string(result.textured_boxes));
  }
  box_words(result, level, at_speed, sources, false, words);
  // gave_up holds the reason as text; when it is empty, the search did not give up.
  if (!result.gave_up.empty()) {
    words.warnings.push_back("check gave up examining every flight" + at_speed + ": " +
                             result.gave_up + "; it cannot tell whether the level can be won");
  }
  if (result.not_won) {
    words.warnings.push_back("the level cannot be won" + at_speed + ": no flight gets past " +
                             "distance " + number(result.not_won->furthest) +
                             stoppers_text(*result.not_won, level, sources));
  }
  if (result.plan) plan_words(*result.plan, result, at_speed, sources, words);
  // With a measured plan, the paragraph on forgiveness already includes the flights by sight. They
  // get their own note only when there is no plan or its timing was not measured, and gentler_text
  // then has no plan to draw on.
  if ((!result.plan || result.plan->forgiving.samples == 0) && !result.by_sight.empty()) {
    words.notes.push_back("by sight" + at_speed + ": " + by_sight_text(result.by_sight, sources) +
                          "; " + gentler_text(nullptr, result.by_sight, sources));
  }
  if (result.course.colour) {
    words.warnings.push_back(colour_text(*result.course.colour, "the course"));
  }
  box_words(result, level, at_speed, sources, true, words);
  return words;
}

// Scripts read this form, so numbers stay plain: no thousands commas, and a clearance not cut to
// hundredths. Unlike plan_text it writes both ends of a one-tick hold, as "hold 12 12". A plan
// without holds gives just the first two lines.
std::string plan_lines(const winning_plan& plan) {
  std::string text =
      "win " + std::to_string(plan.win_tick) + "\nclearance " + number(plan.clearance) + "\n";
  for (const held_span& span : plan.held) {
    text += "hold " + std::to_string(span.first) + " " + std::to_string(span.last) + "\n";
  }
  return text;
}

}  // namespace veltrask::tool
