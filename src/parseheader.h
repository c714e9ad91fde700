// Reading one box record of a level file.
#pragma once

#include <cstdio>

#include "main.h"

namespace veltrask {

// Reads one record (header byte, then the bodies and texture name its bits announce) and links it
// behind the last record of the list, found by following `next` from `cont_first`. Given the
// list's tail, as the loader does, that costs nothing. Returns 1 when a record was read, 0 at the
// end of the file.
int parseheader(std::FILE* fr, quad_container_t* cont_first);

}  // namespace veltrask
