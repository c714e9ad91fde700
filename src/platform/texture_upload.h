// The part of texture upload that differs between the platform layers: how a texture's edges are
// held and how its smaller levels are made.
#pragma once

#include <vector>

namespace veltrask {

// Sets the bound texture's edges (repeated when `wrap`, held otherwise) and gives it the image,
// `width` x `height` RGB texels row after row, with all its mipmap levels.
void upload_texture_image(const std::vector<unsigned char>& rgb, int width, int height, bool wrap);

}  // namespace veltrask
