// The speed `check` examines a practice copy at by default: the one `play --from` starts it at.
// A practice copy is named for the distance it was cut at ("gates-from-700.lvl"), and a flight
// of the level started at speed 2 has reached a higher speed there.
#pragma once

#include <optional>
#include <string>

namespace veltrask::tool {

// The distance a practice copy's file name tells: "gates-from-700_5.lvl" (in any folder) is 700.5.
// None for any other name.
std::optional<float> practice_distance(const std::string& path);

}  // namespace veltrask::tool
