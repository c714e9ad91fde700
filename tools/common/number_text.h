// Numbers as the level tool writes them in its messages, lists and pictures.
#pragma once

#include <fmt/format.h>

#include <string>

namespace veltrask::tool {

// `value` in printf's %g form with `digits` significant digits: "350", "0.5", "1.5e+06".
inline std::string number(double value, int digits = 6) {
  return fmt::format("{:.{}g}", value, digits);
}

}  // namespace veltrask::tool
