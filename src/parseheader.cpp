#include "parseheader.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "error.h"
#include "level_format.h"
#include "loadlevel.h"
#include "texture.h"

namespace veltrask {

namespace {

// The texture file name: 15 bytes, ended by the first NUL, or by the end of the data when the
// file stops inside the field.
void read_texture_name(std::FILE* fr, char (&name)[texture_name_size + 1]) {
  std::memset(name, 0, sizeof name);
  std::fread(name, 1, texture_name_size, fr);
}

}  // namespace

int parseheader(std::FILE* fr, quad_container_t* cont_first) {
  const int header = std::fgetc(fr);
  if (header == EOF) {
    if (std::feof(fr) == 0) error("Error reading file (parseheader failed)");
    std::printf("[*] Level loaded.\n");
    return 0;
  }

  auto container = std::make_unique<quad_container_t>();
  if ((header & QUAD_COLOR) != 0) read_quad(container.get(), fr);
  if ((header & QUAD_TXTR) != 0) {
    std::printf("[D] (header & QUAD_TXTR) == TRUE\n");
    read_quad(container.get(), fr);
    char name[texture_name_size + 1];
    read_texture_name(fr, name);
    std::printf("[D] Calling loadtexture\n");
    container->texture = loadtexture(name, 256, 256, 0);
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
