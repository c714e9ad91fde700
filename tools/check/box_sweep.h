// The boxes a flight can meet at each distance, for distances that only grow, as the ticks of a
// flight give them: boxes sorted by where they begin, and the ones begun and not yet ended kept
// at hand. A tick then costs the boxes it is inside of, not every box of the level.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace veltrask::tool {

class box_sweep {
 public:
  // `near[i]` and `far[i]`: box i's distance range, met strictly inside. Boxes with a NaN
  // bound, or empty, are never met.
  box_sweep(std::vector<float> near, std::vector<float> far)
      : near_(std::move(near)), far_(std::move(far)) {
    for (std::size_t i = 0; i < near_.size(); ++i) {
      if (near_[i] < far_[i]) order_.push_back(i);
    }
    std::sort(order_.begin(), order_.end(),
              [this](std::size_t a, std::size_t b) { return near_[a] < near_[b]; });
  }

  // The boxes with near < distance < far. `distance` must not be less than the last one asked
  // for.
  const std::vector<std::size_t>& at(float distance) {
    while (next_ < order_.size() && near_[order_[next_]] < distance) {
      active_.push_back(order_[next_++]);
    }
    std::erase_if(active_, [&](std::size_t i) { return !(distance < far_[i]); });
    return active_;
  }

 private:
  std::vector<float> near_;
  std::vector<float> far_;
  std::vector<std::size_t> order_;   // boxes that can be met, by their near end
  std::size_t next_ = 0;             // first box of `order_` not yet begun
  std::vector<std::size_t> active_;  // begun and not ended at the last distance asked for
};

}  // namespace veltrask::tool
