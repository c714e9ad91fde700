// The level a game flies: the tunnel's frames, or a level file's course box, its box list and the
// list's index, with the generator that extends the tunnel. The tick only reads it; the game's
// shell changes it from the tick's report (frames appended ahead, the tunnel cut at a crash).
#pragma once

#include <memory>

#include "core/box_index.h"
#include "core/main.h"

namespace veltrask {

// The tunnel generator's place (scene z values, units). A new tunnel starts from these values, so
// that the same seed builds the same tunnel however often it is built.
struct generator_state {
  float zend = 0.0F;      // far end of the initial tunnel
  float zvalue = 0.0F;    // far edge of the newest frame
  float obstacle = 0.0F;  // a frame whose far edge lies at or beyond this gets a bar
  int color = 0;          // colour toggle: 0 gives yellow next, 1 green
};

struct world {
  std::unique_ptr<level_struct> level_first;          // nearest tunnel frame (tunnel mode)
  std::unique_ptr<quad_container_t> level;            // course box of a level file
  std::unique_ptr<quad_container_t> container_first;  // head of the box list (never filled)
  box_index boxes;                                    // the box list by distance
  generator_state generator;                          // where the tunnel goes on
};

// The level `the_game` flies.
extern world the_world;

// Cuts the tunnel after its frame `frame` (0 the nearest), releasing the frames ahead of it.
void cut_tunnel_after(world& level_world, long frame);

}  // namespace veltrask
