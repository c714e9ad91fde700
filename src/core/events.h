// The game's events: what a tick's report tells, as the events of event_format.h, handed to
// every listener that asked for them (the launcher's channel, the page's hook, a sound layer, a
// replay recorder). Listeners hear the events of one report together, in order: the key event
// before the tick, the tick, what it ended in; the table's answer follows once the shell has it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "format/event_format.h"

namespace veltrask {

// Hears the events of one report, or one table answer, or the error that ends the game.
using event_listener = std::function<void(const std::vector<game_event>& events)>;

// Adds a listener for the rest of the process.
void listen_to_events(event_listener listener);
// Forgets every listener, for tests.
void forget_event_listeners();

// The events `report` tells: space-down, space-up, pause, resume, quit (alone), then tick,
// faster, crash and win.
std::vector<game_event> events_of(const tick_report& report);

// Hands the report's events to the listeners (nothing when it tells none).
void publish_report(const tick_report& report);
// The table's answer to an end's `score`; `rank` counts from 1 and is used when entered.
// `made`: the write made the level's first table.
void publish_table_answer(table_answer answer, int rank, float score, bool made = false);
// The game's start: the level as given ("" for the tunnel) and its bytes' hash, the speed and
// name as given, the seeds of `rand`.
void publish_start(const game_event& start);
// Whether anyone listens: what only a listener needs is not worked out otherwise.
bool events_heard();
// The error that ends the game.
void publish_error(const std::string& message);

}  // namespace veltrask
