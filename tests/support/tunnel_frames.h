// The frames of the endless tunnel, nearest first, as the list behind `level_first` holds them.
#pragma once

#include <vector>

#include "core/main.h"

namespace veltrask::testing {

inline std::vector<const level_struct*> tunnel_frames() {
  std::vector<const level_struct*> frames;
  for (const level_struct* frame = level_first.get(); frame; frame = frame->next.get()) {
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace veltrask::testing
