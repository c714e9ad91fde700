#include "loadlevel.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "box_index.h"
#include "byte_order.h"
#include "error.h"
#include "level_format.h"
#include "numeric.h"
#include "parseheader.h"

namespace veltrask {

std::unique_ptr<level_struct> level_first;
std::unique_ptr<quad_container_t> level;
std::unique_ptr<quad_container_t> container_first;

namespace {

// Generator state (scene z values, units).
float zend = 0.0F;      // far end of the initial tunnel
float zvalue = 0.0F;    // far edge of the newest frame
float obstacle = 0.0F;  // a frame whose far edge lies at or beyond this gets a bar
int color = 0;          // colour toggle: 0 gives yellow next, 1 green

// Loader state.
std::array<float, 3> start{};  // start position of the level file (read, not used)

// The next bar lies 150 to 399 units beyond the newest frame's far edge.
void place_next_obstacle() {
  obstacle = static_cast<float>(-(std::rand() % 250));
  obstacle = obstacle - 150;
  obstacle = obstacle - static_cast<float>(abs_trunc(zvalue));
}

void set_corner(float (&corner)[3], float x, float y, float z) {
  corner[X] = x;
  corner[Y] = y;
  corner[Z] = z;
}

// Far edge of a frame's floor: level with its near edge or up to 2 units lower.
void finish_floor(level_struct& frame) {
  float(&floor)[4][3] = frame.vertex[0];
  set_corner(floor[2], -20, floor[1][Y] - static_cast<float>(std::rand() % 3), zvalue);
  set_corner(floor[3], 20, floor[2][Y], zvalue);
}

void trace_obstacle() {
  std::printf("[D] Generating obstacle for zvalue = %f,\n[D] obstacle = %f\n", zvalue, obstacle);
}

// Gives `frame` a bar when the obstacle mark is reached, otherwise none.
void maybe_add_obstacle(level_struct& frame) {
  if (obstacle >= zvalue) {
    trace_obstacle();
    generate_level_obstacle(&frame);
  } else {
    frame.obstacle = nullptr;
  }
}

// More frames asked for in one call than the tunnel holds: the ones in between would be appended
// and released again within this call, so skip them and rebuild the whole tunnel where it now
// begins. Returns the frames still to append.
unsigned int skip_frames_beyond_tunnel(unsigned int j, level_struct& last) {
  if (j <= tunnel_length) return j;
  const unsigned int skipped = j - tunnel_length;
  zvalue = static_cast<float>(static_cast<double>(zvalue) - 10.0 * skipped);
  color ^= static_cast<int>(skipped & 1U);
  // The next frame starts at the new place, at the height the tunnel had reached.
  last.vertex[0][2][Z] = zvalue;
  last.vertex[0][3][Z] = zvalue;
  return tunnel_length;
}

struct file_closer {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void vtxcpy(level_struct* dest, const level_struct* src) {
  for (int k = 0; k < 3; ++k) {
    dest->vertex[0][0][k] = src->vertex[0][3][k];
    dest->vertex[0][1][k] = src->vertex[0][2][k];
  }
}

void generate_level_rest(level_struct* ilevel) {
  const float yellow[3] = {1, 1, 0};
  const float green[3] = {0, 1, 0};
  const float* const rgb = color == 0 ? yellow : green;
  color = color == 0 ? 1 : 0;
  for (int k = 0; k < 3; ++k) ilevel->color[k] = rgb[k];

  float(&floor)[4][3] = ilevel->vertex[0];
  float(&left)[4][3] = ilevel->vertex[1];
  float(&ceiling)[4][3] = ilevel->vertex[2];
  float(&right)[4][3] = ilevel->vertex[3];
  set_corner(left[0], floor[1][X], floor[1][Y], floor[1][Z]);
  set_corner(left[1], floor[1][X], floor[1][Y] + 60, floor[1][Z]);
  set_corner(left[2], floor[2][X], floor[2][Y] + 60, floor[2][Z]);
  set_corner(left[3], floor[2][X], floor[2][Y], floor[2][Z]);
  for (int k = 0; k < 4; ++k) {
    set_corner(ceiling[k], floor[k][X], floor[k][Y] + 60, floor[k][Z]);
    set_corner(right[k], 20, left[k][Y], left[k][Z]);
  }
}

void generate_level_obstacle(level_struct* ilevel) {
  ilevel->obstacle = std::make_unique<float[][3]>(4);
  float(*bar)[3] = ilevel->obstacle.get();
  set_corner(bar[0], 20, static_cast<float>(std::rand() % 59) + ilevel->vertex[0][0][Y], zvalue);
  std::printf("[D] ilevel->obstacle[0][Y] = %f\n", bar[0][Y]);
  set_corner(bar[1], -20, bar[0][Y], zvalue);
  set_corner(bar[2], -20, bar[1][Y] + 16, zvalue);
  set_corner(bar[3], 20, bar[2][Y], zvalue);
  place_next_obstacle();
}

void generate_level() {
  zend = zend - 500;
  place_next_obstacle();
  std::printf("  [D] obstacle = %f\n", obstacle);

  level_first = std::make_unique<level_struct>();
  level_struct* frame = level_first.get();
  auto next = std::make_unique<level_struct>();
  frame->obstacle = nullptr;
  set_corner(frame->vertex[0][0], 20, -10, zvalue);
  set_corner(frame->vertex[0][1], -20, -10, zvalue);
  zvalue = zvalue - 10;
  set_corner(frame->vertex[0][2], -20, frame->vertex[0][1][Y] - static_cast<float>(std::rand() % 3),
             zvalue);
  set_corner(frame->vertex[0][3], 20, frame->vertex[0][2][Y], zvalue);
  vtxcpy(next.get(), frame);
  generate_level_rest(frame);

  while (zvalue > zend) {
    zvalue = zvalue - 10;
    level_struct* const ahead = next.get();
    frame->next = std::move(next);
    frame = ahead;
    next = std::make_unique<level_struct>();
    maybe_add_obstacle(*frame);
    std::rand();  // one value is drawn and dropped per frame; the seed's sequence relies on it
    finish_floor(*frame);
    vtxcpy(next.get(), frame);
    generate_level_rest(frame);
  }
  // `next` was started but never becomes part of the tunnel; it is released here.

  for (int i = 0; i < 3; ++i) {
    std::printf("[D] level->vertex[0][%i][X] = %f\n", i, frame->vertex[0][i][X]);
    std::printf("[D] level->vertex[0][%i][Y] = %f\n", i, frame->vertex[0][i][Y]);
    std::printf("[D] level->vertex[0][%i][Z] = %f\n", i, frame->vertex[0][i][Z]);
  }
}

void generate_level_frames(unsigned int j) {
  if (level_first) {
    level_struct* last = level_first.get();
    while (last->next) last = last->next.get();
    j = skip_frames_beyond_tunnel(j, *last);
  }
  for (unsigned int round = 0; round < j && level_first; ++round) {
    zvalue = zvalue - 10;
    auto frame = std::make_unique<level_struct>();
    level_struct* last = level_first.get();
    while (last->next) last = last->next.get();
    vtxcpy(frame.get(), last);
    maybe_add_obstacle(*frame);
    frame->next = nullptr;
    std::rand();  // dropped, as in the initial build
    finish_floor(*frame);
    generate_level_rest(frame.get());
    last->next = std::move(frame);

    std::unique_ptr<level_struct> passed = std::move(level_first);
    level_first = std::move(passed->next);
  }

  int count = 0;
  for (const level_struct* frame = level_first.get(); frame; frame = frame->next.get()) ++count;
  std::printf("  [D] how_many_level_frames = %i\n", count);
}

int check_header(std::FILE* fr) {
  unsigned char bytes[level_signature_size];
  if (std::fread(bytes, 1, sizeof bytes, fr) != sizeof bytes) return 0;
  return get_u32_le(bytes) == level_signature_bits ? 1 : 0;
}

void read_vertex(float* start_position, std::FILE* fr) {
  unsigned char bytes[level_start_size];
  if (std::fread(bytes, 1, sizeof bytes, fr) != sizeof bytes) {
    error("Error reading file (read_vertex failed)");
  }
  for (int k = 0; k < 3; ++k) start_position[k] = get_float_le(bytes + 4 * k);
}

void read_rectangle(quad_container_t* cont, int face, std::FILE* fr) {
  unsigned char bytes[box_faces_size / 6];
  if (std::fread(bytes, 1, sizeof bytes, fr) != sizeof bytes) {
    error("Error reading file (read_rectangle failed)");
  }
  decode_face(*cont, face, bytes);
}

void read_quad_info(quad_container_t* cont, std::FILE* fr) {
  unsigned char bytes[box_bounds_size];
  if (std::fread(bytes, 1, sizeof bytes, fr) != sizeof bytes) {
    error("Error reading file (read_quad_info failed)");
  }
  decode_bounds(*cont, bytes);
  cont->textured = 0;
}

void read_quad(quad_container_t* cont, std::FILE* fr) {
  for (int face = 0; face < 6; ++face) read_rectangle(cont, face, fr);
  read_quad_info(cont, fr);
}

void loadlevel() {
  std::srand(static_cast<unsigned int>(std::time(nullptr)));
  if (random_level != 0) {
    generate_level();
    std::printf("[D] loadlevel (RANDOM_LEVEL defined) finished.\n");
    return;
  }

  std::unique_ptr<std::FILE, file_closer> fr(std::fopen(level_file_name.c_str(), "rb"));
  if (!fr) error("Error reading file.");
  if (check_header(fr.get()) == 0) {
    error(std::string("Not a valid level file. Your install may be corrupted. Visit ") +
          web_address + " and contact me for more information.");
  }
  read_vertex(start.data(), fr.get());
  level = std::make_unique<quad_container_t>();
  read_quad(level.get(), fr.get());
  container_first = std::make_unique<quad_container_t>();
  // Each record goes behind the last one read, so that loading costs the same per box however
  // long the list has grown.
  quad_container_t* tail = container_first.get();
  while (parseheader(fr.get(), tail) != 0) tail = tail->next.get();
  build_box_index();
  std::printf("[D] parseheader(fr, container_first) finished\n");
  fr.reset();
  std::printf("[D] loadlevel finished.\n");
}

}  // namespace veltrask
