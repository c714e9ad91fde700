// Turning one record of a level file into an entry of the game's box list.
#pragma once

#include "format/level_format.h"
#include "core/main.h"

namespace veltrask {

// Links the box of `record` behind the last entry of the list, found by following `next` from
// `cont_first` (given the list's tail, as the loader does, that costs nothing), and loads its
// texture. A record with neither box bit neither draws nor collides and is not stored. Returns 1
// when an entry was added, 0 when not.
int parseheader(const box_record& record, quad_container_t* cont_first);

}  // namespace veltrask
