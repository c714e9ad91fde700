// A pilot that never crashes, for flights that test the tunnel's streaming rather than flying.
#pragma once

#include "core/main.h"

namespace veltrask::testing {

// A height at which the craft passes the frame holding distance `z` untouched: the middle of the
// passage, or of the wider gap beside the frame's bar. Outside the tunnel, the current height.
inline float clear_height(float z) {
  for (const level_struct* frame = level_first.get(); frame; frame = frame->next.get()) {
    const float(&floor)[4][3] = frame->vertex[0];
    if (!(-z < floor[0][Z] && -z > floor[3][Z])) continue;
    const float low = floor[0][Y] - 3;
    const float high = frame->vertex[2][0][Y];
    if (!frame->obstacle) return (low + high) / 2;
    const float bar_low = frame->obstacle[0][Y];
    const float bar_high = frame->obstacle[2][Y];
    return bar_low - low >= high - bar_high ? (low + bar_low) / 2 : (bar_high + high) / 2;
  }
  return camera.y;
}

}  // namespace veltrask::testing
