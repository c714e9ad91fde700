/*
 * Turns one box record into a list node: takes over the body its header bits select, loads a
 * texture if needed, and appends the node.
 */
#include "parseheader.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "texture.h"

namespace veltrask {

int parseheader(box_record& record, quad_container_t* cont_first) {
  // A record with neither body bit adds nothing, and the list stays unchanged.
  if ((record.header & QUAD_BOTH) == 0) return 0;

  // With both bits the textured body takes the colour body's place.
  std::unique_ptr<quad_container_t> container =
      record.textured() ? std::move(record.textured_body) : std::move(record.colour_body);
  if (record.textured()) {
    std::printf("[D] (header & QUAD_TXTR) == TRUE\n");
    std::printf("[D] Calling loadtexture\n");
    container->texture =
        loadtexture(record.texture_name(), level_texture_side, level_texture_side, 0);
    container->textured = 1;
    std::printf("[D] container->texture  = %i\n", static_cast<int>(container->texture));
    std::printf("[D] container->textured = %i\n", container->textured);
  }

  container->next = nullptr;
  // Needs a non-null start node; given the tail, the loop ends at once.
  quad_container_t* last = cont_first;
  while (last->next) last = last->next.get();
  last->next = std::move(container);
  return 1;
}

}  // namespace veltrask
