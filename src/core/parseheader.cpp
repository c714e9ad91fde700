/*
 * Filters out records the game has no use for and turns the rest into owned list entries, textured
 * where the record asks for it.
 */
#include "core/parseheader.h"

#include <cstdio>
#include <memory>

#include "core/texture.h"

namespace veltrask {

int parseheader(const box_record& record, quad_container_t* cont_first) {
  if (!record.kept()) return 0;

  // Owned here alone until the move below, so an exception while the texture loads frees the entry
  // and leaves the list unchanged.
  auto container = std::make_unique<quad_container_t>(record.box);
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
  quad_container_t* last = cont_first;
  while (last->next) last = last->next.get();
  last->next = std::move(container);
  return 1;
}

}  // namespace veltrask
