// The pieces of `check_level`, one concern a file: the findings of place, texture and colour
// (box_findings.cpp), the search of every flight (flight_search.cpp) and where the way ahead comes
// into sight (sight_lines.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "check/level_check.h"
#include "format/span_tree.h"

namespace veltrask::tool {

// A record the game keeps whose bounds can stop a flight, with its place in the file.
struct obstacle {
  std::size_t number;    // 1-based, as `dump` counts boxes
  const box_body* body;  // the box as the level holds it
  bool outside;          // already reported as lying outside the course
};

// The boxes of `boxes` that a flight meets at each distance: those whose bounds can hold it
// there by the game's own test (`in_reach`), found through the game's index of box spans, in
// file order.
class boxes_met {
 public:
  explicit boxes_met(const std::vector<obstacle>& boxes);
  // Indices into `boxes`; valid until the next call.
  const std::vector<std::size_t>& at(float distance);

 private:
  const std::vector<obstacle>& boxes_;
  span_tree reach_;
  std::vector<std::uint32_t> found_;
  std::vector<std::size_t> met_;
};

box_finding finding_of(std::size_t box, box_fault fault);

// The course's faults, and a start no flight can fly from.
void check_course(const level_record& stored, check_result& result);
// The boxes that can never be hit or lie outside the course, as findings; the boxes that can be
// hit, returned.
std::vector<obstacle> check_boxes(const level_record& stored, check_result& result);
// The count of textured boxes, and the texture files the game cannot open or that are not a
// texture's size.
void check_textures(const level_record& level, const check_options& options, check_result& result);
// The course and each box whose shown colour has components outside 0 to 1.
void check_colours(const level_record& level, check_result& result);

// The flight search's findings: boxes no flight reaches, and whether and how the level is won.
void check_flights(const level_record& stored, const std::vector<obstacle>& boxes, float speed,
                   check_result& result);

// For each tick of `flight` that enters the distance range of boxes, when the way past them comes
// into sight.
std::vector<sight> sights_of(const std::vector<flight_point>& flight, const level_record& stored,
                             const std::vector<obstacle>& boxes);

}  // namespace veltrask::tool
