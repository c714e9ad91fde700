// The loaded level's picture as the window shows it, for the draw test and the benchmark that
// compares the two ways of drawing boxes. Needs a current GL context of `picture_side` square.
#pragma once

#include <filesystem>
#include <vector>

namespace veltrask::testing {

inline constexpr int picture_side = 600;  // pixels, as the game's window

// Loads the level file at `path` as the game does, from its own folder.
void load_level_file(const std::filesystem::path& path);

// The picture of the loaded level with the eye at `distance` and `height`, RGB rows from the
// bottom: the boxes in sight drawn in runs (draw_boxes, as the game draws them) or box by box, as
// the game drew them before runs: one call per colour, texture coordinate and corner (draw_quad).
std::vector<unsigned char> level_picture(float distance, float height, bool in_runs);

}  // namespace veltrask::testing
