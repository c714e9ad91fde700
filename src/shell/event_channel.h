// The launcher's event channel: a descriptor, opened for writing by whoever starts the game and
// named in the environment as VELTRASK_EVENTS_FD=N, into which the game writes its events as
// lines (event_format.h). Without the variable, or with one that names no such descriptor, the
// game writes nothing more than it ever does.
#pragma once

#include "format/event_format.h"

namespace veltrask {

// Takes the channel the environment names, if any, and listens to the game's events with it. Call
// it first thing: before the game opens a file that could take the number of a descriptor the
// launcher did not open after all.
//
// The channel takes a descriptor above standard error that is open for writing. The events of one
// report go in one write; a full pipe never holds the game up: the channel is closed instead on
// the first write that cannot go through whole, so a launcher that cannot read as fast as the
// game ticks passes a file. Only a pipe or a socket is made non-blocking, and given its flags
// back as the game ends; a terminal or a file is written as it was given. A channel that names the
// replay's descriptor as well (replay_input.h) ends the game through `error` before anything is
// opened.
void open_event_channel();

}  // namespace veltrask
