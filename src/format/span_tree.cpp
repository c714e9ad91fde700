#include "format/span_tree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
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

}  // namespace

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

bool reach_span(const box_body& box, box_span& span) {
  if (std::isnan(box.min_z) || std::isnan(box.max_z)) return false;
  span.low = std::nextafter(box.min_z, infinity);
  span.high = std::nextafter(box.max_z, -infinity);
  return span.low <= span.high;
}

}  // namespace veltrask
