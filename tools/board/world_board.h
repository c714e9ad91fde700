// The level tool's side of a world board (veltrask3d-server, docs/board.md): `play --board URL`
// posts the flight just flown, `scores LEVEL --board URL` shows the level's world table. HTTP
// with libcurl; the player's key that holds their name on boards is kept in the data folder.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>

namespace veltrask::tool {

// Posts the newest replay `play` kept, when it was kept at `since` or later (the game just
// played), to the board at `url` and tells the board's answer in one line on `out`: the world
// place, or the board's reason for refusing it. 0, or 1 when there was no such flight, the board
// could not be reached or refused the flight.
int post_last_flight(const std::string& url, std::time_t since, std::ostream& out);

// Prints the world table of `level` (a shipped level's name, or "tunnel" for the day's) from the
// board at `url`. 0, or 1 with a message.
int print_world_table(const std::string& url, const std::string& level, std::ostream& out);

}  // namespace veltrask::tool
