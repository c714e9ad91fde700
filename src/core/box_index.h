// An index of a level file's box list by distance, built once the level is loaded, so that a
// tick tests and draws only the boxes near the camera instead of walking the whole list. Every
// answer comes in list order, so the boxes are tested and drawn in the order the file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/main.h"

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

// The index of the box list behind `container_first`.
struct box_index {
  std::vector<const quad_container_t*> boxes;  // every box of the list, by ordinal
  span_tree reach;  // distances (camera.z) at which a box's bounds can hold the camera
  span_tree sight;  // scene z from a box's nearest to its farthest corner
  std::vector<const quad_container_t*> in_reach;  // answer of the last reach query
  std::vector<const quad_container_t*> in_sight;  // answer of the last sight query
  std::vector<std::uint32_t> ordinals;            // scratch of the queries
};

// The loaded level's index: it belongs to the box list behind `container_first`, is built with
// it and released with it. Empty while no level file is loaded.
extern box_index level_box_index;

// Builds `level_box_index` from the list behind `container_first`. The loader calls it once the
// list is read; code that puts a list of its own in place, or changes one, calls it itself.
void build_box_index();
// Empties `level_box_index`, for code that releases the box list.
void release_box_index();

// The boxes whose bounds can hold the camera at distance `z` (min_z < z < max_z), in list order.
// Those not listed fail that test; the list may hold a few that fail it too.
const std::vector<const quad_container_t*>& boxes_in_reach(float z);

// The boxes whose corner span in scene z overlaps [back, front], in list order; boxes with a NaN
// corner z are always listed. With a NaN end, every box of the list.
const std::vector<const quad_container_t*>& boxes_in_span(float back, float front);

// Memory the index holds beyond the boxes themselves, in bytes.
std::size_t box_index_bytes();

}  // namespace veltrask
