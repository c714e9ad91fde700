#include "core/box_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace veltrask {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Scene z from the box's lowest to its highest corner z; the whole line when a corner z is NaN,
// so that such a box is never left out.
box_span sight_span(const quad_container_t& box) {
  box_span span{infinity, -infinity, 0};
  for (const auto& face : box.vertex) {
    for (const auto& corner : face) {
      if (std::isnan(corner[Z])) return {-infinity, infinity, 0};
      span.low = std::min(span.low, corner[Z]);
      span.high = std::max(span.high, corner[Z]);
    }
  }
  return span;
}

// The boxes of `ordinals`, in list order, into `boxes`.
void in_list_order(const box_index& index, std::vector<std::uint32_t>& ordinals,
                   std::vector<const quad_container_t*>& boxes) {
  std::sort(ordinals.begin(), ordinals.end());
  boxes.clear();
  for (const std::uint32_t ordinal : ordinals) boxes.push_back(index.boxes[ordinal]);
}

template <typename T>
std::size_t bytes_of(const std::vector<T>& v) {
  // Some of these vectors hold pointers: the pointers' size is what they take.
  return v.capacity() * sizeof(T);  // NOLINT(bugprone-sizeof-expression)
}

std::size_t bytes_of(const span_tree& tree) {
  return bytes_of(tree.nodes) + bytes_of(tree.by_low) + bytes_of(tree.by_high);
}

}  // namespace

box_index index_boxes(const quad_container_t* first) {
  // Counted first, so that every table is made at its size at once: a level of a million boxes
  // grows none of them by copying, and the spans of one tree are gone before the next is made.
  std::size_t count = 0;
  for (const quad_container_t* box = first; box; box = box->next.get()) ++count;
  box_index index;
  index.boxes.reserve(count);
  for (const quad_container_t* box = first; box; box = box->next.get()) {
    index.boxes.push_back(box);
  }
  std::vector<box_span> spans;
  spans.reserve(count);
  for (std::size_t ordinal = 0; ordinal < count; ++ordinal) {
    box_span span{};
    if (reach_span(*index.boxes[ordinal], span)) {
      spans.push_back({span.low, span.high, static_cast<std::uint32_t>(ordinal)});
    }
  }
  index.reach = build_span_tree(std::move(spans));
  spans = {};
  spans.reserve(count);
  for (std::size_t ordinal = 0; ordinal < count; ++ordinal) {
    const box_span span = sight_span(*index.boxes[ordinal]);
    spans.push_back({span.low, span.high, static_cast<std::uint32_t>(ordinal)});
  }
  index.sight = build_span_tree(std::move(spans));
  return index;
}

void build_box_index() {
  level_box_index = index_boxes(container_first.get());
}

void release_box_index() {
  level_box_index = box_index{};
}

const std::vector<const quad_container_t*>& boxes_in_reach(const box_index& index, float z,
                                                           box_query& query) {
  query.ordinals.clear();
  if (!std::isnan(z)) find_spans(index.reach, z, z, query.ordinals);
  in_list_order(index, query.ordinals, query.boxes);
  return query.boxes;
}

const std::vector<const quad_container_t*>& boxes_in_reach(float z) {
  box_index& index = level_box_index;
  index.ordinals.clear();
  if (!std::isnan(z)) find_spans(index.reach, z, z, index.ordinals);
  in_list_order(index, index.ordinals, index.in_reach);
  return index.in_reach;
}

const std::vector<const quad_container_t*>& boxes_in_span(float back, float front) {
  box_index& index = level_box_index;
  if (std::isnan(back) || std::isnan(front)) {
    index.in_sight = index.boxes;
    return index.in_sight;
  }
  index.ordinals.clear();
  find_spans(index.sight, back, front, index.ordinals);
  in_list_order(index, index.ordinals, index.in_sight);
  return index.in_sight;
}

std::size_t box_index_bytes() {
  const box_index& index = level_box_index;
  return bytes_of(index.boxes) + bytes_of(index.reach) + bytes_of(index.sight) +
         bytes_of(index.in_reach) + bytes_of(index.in_sight) + bytes_of(index.ordinals);
}

}  // namespace veltrask
