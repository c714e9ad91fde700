// Textures of level-file boxes: raw RGB files, 3 bytes a pixel, rows one after another, the first
// row being texture row t = 0.
#pragma once

#include <string>
#include <vector>

#include "core/main.h"

namespace veltrask {

// Bytes of a width x height RGB texture file; texels a short file does not supply stay black.
// A file that cannot be opened ends through `error`.
std::vector<unsigned char> read_texture_file(const std::string& filename, int width, int height);

// Makes a mipmapped GL texture of the file (decal mode, clamped unless `wrap`) and returns its
// name. A file asked for again with the same form gives the same name without reading it again.
// Needs the window's GL context.
texture_name_t loadtexture(const std::string& filename, int width, int height, int wrap);

}  // namespace veltrask
