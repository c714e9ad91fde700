#include "cli/practice_speed.h"

#include <filesystem>

#include "play/practice_copy.h"

namespace veltrask::tool {

std::optional<float> practice_distance(const std::string& path) {
  const std::filesystem::path file(path);
  if (file.extension() != ".lvl") return std::nullopt;
  // Only a name `play` gives a copy is one ("gates-from-700_5" is 700.5).
  const std::optional<practice_copy_name> copy = practice_copy_of(file.stem().string());
  if (!copy) return std::nullopt;
  return copy->from;
}

}  // namespace veltrask::tool
