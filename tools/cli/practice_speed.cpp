#include "cli/practice_speed.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace veltrask::tool {

std::optional<float> practice_distance(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.extension() != ".lvl") return std::nullopt;
  const std::string stem = file.stem().string();
  constexpr std::string_view marker = "-from-";
  const std::size_t at = stem.rfind(marker);
  if (at == std::string::npos || at == 0) return std::nullopt;
  // The copy's name writes the distance's point as '_' (one table per distance); copies named
  // before that wrote it as '.'.
  std::string digits = stem.substr(at + marker.size());
  if (digits.empty() || digits.find_first_not_of("0123456789._e+") != std::string::npos) {
    return std::nullopt;
  }
  std::replace(digits.begin(), digits.end(), '_', '.');
  char* end = nullptr;
  const float from = std::strtof(digits.c_str(), &end);
  if (*end != '\0' || !std::isfinite(from) || !(from > 0)) return std::nullopt;
  return from;
}

}  // namespace veltrask::tool
