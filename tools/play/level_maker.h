// A shipped level built when it is first asked for. In a build tree scripts/play builds only the
// game and the tool before the first game, and names in VELTRASK3D_LEVEL_MAKER a program that
// builds one shipped level by its name; an install has every level and no such program.
#pragma once

#include <string>

namespace veltrask::tool {

// The variable naming the program that builds one shipped level, given its name.
inline constexpr const char* level_maker_variable = "VELTRASK3D_LEVEL_MAKER";

// Builds the shipped level `name` (listed in levels.tsv) when its file is missing and a maker is
// named; returns whether the level's file is there afterwards. Without a maker a missing level
// stays missing, which the caller tells of.
bool make_missing_level(const std::string& name);

// Whether the shipped level `name` can be flown: built, or buildable by the maker.
bool level_available(const std::string& name);

}  // namespace veltrask::tool
