// Building the level: the endless tunnel generator and the level-file reader.
#pragma once

#include <cstddef>

#include "core/main.h"
#include "core/world.h"

namespace veltrask {

// Frames the tunnel holds: 500 units ahead of the start.
inline constexpr unsigned int tunnel_length = 50;

// Seeds `rand`, then builds the tunnel (tunnel mode) or reads `level_file_name` into `level` and
// the box list behind `container_first`. Runs in `init`, once the window's GL context exists.
void loadlevel();
// Builds the tunnel or reads the level file `game` names into `level_world` (`rand` as seeded).
void load_level(world& level_world, const game_state& game);

// The tunnel, in `the_world` or in the world given.
void generate_level();
void generate_level(world& level_world);
void generate_level_frames(unsigned int j);
void generate_level_frames(world& level_world, unsigned int j);
void generate_level_rest(generator_state& gen, level_struct* ilevel);
void vtxcpy(level_struct* dest, const level_struct* src);
void generate_level_obstacle(generator_state& gen, level_struct* ilevel);

}  // namespace veltrask
