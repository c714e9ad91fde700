// An index of a level file's box list by distance, built once the level is loaded, so that a
// tick tests and draws only the boxes near the camera instead of walking the whole list. Every
// answer comes in list order, so the boxes are tested and drawn in the order the file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/main.h"
#include "format/span_tree.h"

namespace veltrask {

// The index of the box list behind `container_first`.
struct box_index {
  std::vector<const quad_container_t*> boxes;  // every box of the list, by ordinal
  span_tree reach;  // distances (camera.z) at which a box's bounds can hold the camera
  span_tree sight;  // scene z from a box's nearest to its farthest corner
  std::vector<const quad_container_t*> in_reach;  // answer of the last reach query
  std::vector<const quad_container_t*> in_sight;  // answer of the last sight query
  std::vector<std::uint32_t> ordinals;            // scratch of the queries
};

// The loaded level's index (`the_world`'s): it belongs to the box list behind `container_first`,
// is built with it and released with it. Empty while no level file is loaded.
extern box_index& level_box_index;

// The index of the box list from `first` on.
box_index index_boxes(const quad_container_t* first);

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

// What a query works with, for a reader of an index it may not change (a game's tick): the
// answer and its scratch.
struct box_query {
  std::vector<std::uint32_t> ordinals;
  std::vector<const quad_container_t*> boxes;
};
// The boxes of `index` whose bounds can hold the camera at distance `z`, in list order, into
// `query`.
const std::vector<const quad_container_t*>& boxes_in_reach(const box_index& index, float z,
                                                           box_query& query);

// Memory the index holds beyond the boxes themselves, in bytes.
std::size_t box_index_bytes();

}  // namespace veltrask
