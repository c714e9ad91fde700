// The scene the level format and the flight describe, without anything of the game's state.
//
// Scene coordinates: x to the right, y up, forward is negative z. The camera starts at the
// origin; its distance travelled (`camera.z`) is positive forward, so the eye stands at scene
// z = -camera.z.
#pragma once

namespace veltrask {

// Component indices of a point stored as float[3].
enum : int { X = 0, Y = 1, Z = 2 };

// The game's web site, named by the usage text and the broken-install message.
inline constexpr const char* web_address = "https://veltrask3d.example.org";

struct position {
  float x;
  float y;
  float z;
};
using position_t = position;

// The picture's projection: a 45-degree vertical field of view between the near plane, 1 unit
// ahead of the eye, and the far plane, 400 units ahead. The drawing sets it, the culling and the
// level tool's sight lines reckon with it.
inline constexpr double field_of_view = 45;
inline constexpr float near_plane = 1;
inline constexpr float far_plane = 400;

}  // namespace veltrask
