// Boxes by the range they cover along one axis: an interval tree that answers "which boxes
// overlap this range" in time that follows the answer, not the number of boxes. The game finds
// with it the boxes that can hold the camera and the boxes in sight; the level tool, the boxes a
// flight meets at each distance.
#pragma once

#include <cstdint>
#include <vector>

#include "format/level_format.h"

namespace veltrask {

// A closed range [low, high] of one box, found by the ranges it overlaps. `ordinal` is the box's
// place in the list (the list head is 0).
struct box_span {
  float low;
  float high;
  std::uint32_t ordinal;
};

// A centred interval tree over box spans: each node keeps the spans that hold its centre, once
// sorted by `low` and once by `high`, and hands the others to the node below (spans wholly under
// the centre) or above (wholly over it). A few spans left over make a leaf, tested one by one. A
// query visits one path down the tree plus the spans it reports, so its cost follows the number of
// boxes found, not the length of the list.
struct span_tree {
  struct entry {
    float key;  // the span's low (in by_low) or high (in by_high)
    std::uint32_t ordinal;
  };
  struct node {
    float centre;
    // The node's spans start here in by_low and in by_high, and end where the next node's start
    // (nodes are stored in the order they are built), or with the lists.
    std::uint32_t begin;
    std::int32_t below;  // node index, -1 for none, or `leaf`
    std::int32_t above;
  };
  // `below` and `above` of a leaf: its spans are sorted by low in both lists, the centre unused.
  static constexpr std::int32_t leaf = -2;
  std::vector<node> nodes;     // nodes[0] is the root, when there is any span
  std::vector<entry> by_low;   // per node, low ascending
  std::vector<entry> by_high;  // per node, high descending
};

// Builds the tree; `spans` must hold no NaN and have low <= high.
span_tree build_span_tree(std::vector<box_span> spans);
// Appends to `found` the ordinals of the spans that overlap [low, high] (ends included), in no
// particular order.
void find_spans(const span_tree& tree, float low, float high, std::vector<std::uint32_t>& found);

// The distances at which the camera can be strictly inside a box's min_z..max_z, as a closed
// span: from the first float above min_z to the last float below max_z. False when there is none
// (NaN bounds, max_z <= min_z, or no float between them): the box never holds the camera.
bool reach_span(const box_body& box, box_span& span);

}  // namespace veltrask
