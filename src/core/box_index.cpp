#include "core/box_index.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace veltrask {

namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();

// Spans of a range this small are kept in one leaf and tested one by one: a tree of a node per
// span would take as much memory as the spans themselves.
constexpr std::ptrdiff_t leaf_spans = 16;

// Builds the node for spans [first, last) and the nodes under it; returns its index, or -1 when
// there is no span. The centre is the median low, so the span it came from stays at the node and
// each side gets at most half of the spans: the tree is at most log2(n) + 1 deep. A leaf keeps
// its spans sorted by low in both lists, so that by_low[i] and by_high[i] are the same span.
std::int32_t build_node(span_tree& tree, std::vector<box_span>::iterator first,
                        std::vector<box_span>::iterator last) {
  if (first == last) return -1;
  const auto index = static_cast<std::int32_t>(tree.nodes.size());
  const auto begin = static_cast<std::uint32_t>(tree.by_low.size());
  if (last - first <= leaf_spans) {
    std::sort(first, last, [](const box_span& a, const box_span& b) { return a.low < b.low; });
    for (auto s = first; s != last; ++s) {
      tree.by_low.push_back({s->low, s->ordinal});
      tree.by_high.push_back({s->high, s->ordinal});
    }
    tree.nodes.push_back({0, begin, span_tree::leaf, span_tree::leaf});
    return index;
  }
  const auto middle = first + (last - first) / 2;
  std::nth_element(first, middle, last,
                   [](const box_span& a, const box_span& b) { return a.low < b.low; });
  const float centre = middle->low;
  const auto below_end =
      std::partition(first, last, [centre](const box_span& s) { return s.high < centre; });
  const auto here_end =
      std::partition(below_end, last, [centre](const box_span& s) { return s.low <= centre; });

  for (auto s = below_end; s != here_end; ++s) {
    tree.by_low.push_back({s->low, s->ordinal});
    tree.by_high.push_back({s->high, s->ordinal});
  }
  std::sort(tree.by_low.begin() + begin, tree.by_low.end(),
            [](const span_tree::entry& a, const span_tree::entry& b) { return a.key < b.key; });
  std::sort(tree.by_high.begin() + begin, tree.by_high.end(),
            [](const span_tree::entry& a, const span_tree::entry& b) { return a.key > b.key; });
  tree.nodes.push_back({centre, begin, -1, -1});

  const std::int32_t below = build_node(tree, first, below_end);
  const std::int32_t above = build_node(tree, here_end, last);
  tree.nodes[static_cast<std::size_t>(index)].below = below;
  tree.nodes[static_cast<std::size_t>(index)].above = above;
  return index;
}

// The distances at which the camera can be strictly inside a box's min_z..max_z, as a closed
// span: from the first float above min_z to the last float below max_z. False when there is none
// (NaN bounds, max_z <= min_z, or no float between them): the box never holds the camera.
bool reach_span(const quad_container_t& box, box_span& span) {
  if (std::isnan(box.min_z) || std::isnan(box.max_z)) return false;
  span.low = std::nextafter(box.min_z, infinity);
  span.high = std::nextafter(box.max_z, -infinity);
  return span.low <= span.high;
}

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

box_index level_box_index;

span_tree build_span_tree(std::vector<box_span> spans) {
  span_tree tree;
  // Every node keeps at least one span: room for a node per span is taken but only the pages
  // used are ever touched, and the table is cut to its size at the end.
  tree.nodes.reserve(spans.size());
  tree.by_low.reserve(spans.size());
  tree.by_high.reserve(spans.size());
  build_node(tree, spans.begin(), spans.end());
  tree.nodes.shrink_to_fit();
  return tree;
}

void find_spans(const span_tree& tree, float low, float high, std::vector<std::uint32_t>& found) {
  if (tree.nodes.empty()) return;
  // Both sides are visited only where [low, high] holds a centre; a path is at most 33 nodes
  // long (at most 2^32 spans), so the stack never holds more than two per level.
  std::array<std::int32_t, 72> stack{};
  std::size_t depth = 0;
  stack[depth++] = 0;
  while (depth > 0) {
    const auto index = static_cast<std::size_t>(stack[--depth]);
    const span_tree::node& node = tree.nodes[index];
    const auto first = static_cast<std::ptrdiff_t>(node.begin);
    const auto last = static_cast<std::ptrdiff_t>(
        index + 1 < tree.nodes.size() ? tree.nodes[index + 1].begin : tree.by_low.size());
    if (node.below == span_tree::leaf) {
      // A leaf: by_low[i] and by_high[i] are one span, in order of low.
      for (auto i = static_cast<std::size_t>(first);
           i != static_cast<std::size_t>(last) && tree.by_low[i].key <= high; ++i) {
        if (tree.by_high[i].key >= low) found.push_back(tree.by_low[i].ordinal);
      }
    } else if (high < node.centre) {
      // Every span here reaches above the centre: those starting at or below `high` overlap.
      for (auto e = tree.by_low.begin() + first; e != tree.by_low.begin() + last && e->key <= high;
           ++e) {
        found.push_back(e->ordinal);
      }
      if (node.below >= 0) stack[depth++] = node.below;
    } else if (low > node.centre) {
      for (auto e = tree.by_high.begin() + first; e != tree.by_high.begin() + last && e->key >= low;
           ++e) {
        found.push_back(e->ordinal);
      }
      if (node.above >= 0) stack[depth++] = node.above;
    } else {
      for (auto e = tree.by_low.begin() + first; e != tree.by_low.begin() + last; ++e) {
        found.push_back(e->ordinal);
      }
      if (node.below >= 0) stack[depth++] = node.below;
      if (node.above >= 0) stack[depth++] = node.above;
    }
  }
}

void build_box_index() {
  // Counted first, so that every table is made at its size at once: a level of a million boxes
  // grows none of them by copying, and the spans of one tree are gone before the next is made.
  std::size_t count = 0;
  for (const quad_container_t* box = container_first.get(); box; box = box->next.get()) ++count;
  box_index index;
  index.boxes.reserve(count);
  for (const quad_container_t* box = container_first.get(); box; box = box->next.get()) {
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
  level_box_index = std::move(index);
}

void release_box_index() {
  level_box_index = box_index{};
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
