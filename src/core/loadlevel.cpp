#include "core/loadlevel.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <string>

#include "core/box_index.h"
#include "core/error.h"
#include "core/parseheader.h"
#include "core/random_seeds.h"
#include "core/world.h"
#include "format/file_io.h"
#include "format/level_format.h"
#include "format/numeric.h"

namespace veltrask {

namespace {

// The next bar lies 150 to 399 units beyond the newest frame's far edge.
void place_next_obstacle(generator_state& gen) {
  gen.obstacle = static_cast<float>(-(std::rand() % 250));
  gen.obstacle = gen.obstacle - 150;
  gen.obstacle = gen.obstacle - static_cast<float>(abs_trunc(gen.zvalue));
}

void set_corner(float (&corner)[3], float x, float y, float z) {
  corner[X] = x;
  corner[Y] = y;
  corner[Z] = z;
}

// Far edge of a frame's floor: level with its near edge or up to 2 units lower.
void finish_floor(generator_state& gen, level_struct& frame) {
  float(&floor)[4][3] = frame.vertex[0];
  set_corner(floor[2], -20, floor[1][Y] - static_cast<float>(std::rand() % 3), gen.zvalue);
  set_corner(floor[3], 20, floor[2][Y], gen.zvalue);
}

void trace_obstacle(const generator_state& gen) {
  std::printf("[D] Generating obstacle for zvalue = %f,\n[D] obstacle = %f\n", gen.zvalue,
              gen.obstacle);
}

// Gives `frame` a bar when the obstacle mark is reached, otherwise none.
void maybe_add_obstacle(generator_state& gen, level_struct& frame) {
  if (gen.obstacle >= gen.zvalue) {
    trace_obstacle(gen);
    generate_level_obstacle(gen, &frame);
  } else {
    frame.obstacle = nullptr;
  }
}

// Beyond this scene z a tick's frame count, taken 10 units at a time in a float, stops moving
// (2^28: the float step there is 32), so no tick ever asks for frames that far ahead one by one.
constexpr double farthest_counted_z = -268435456.0;

// More frames asked for in one call than the tunnel holds: the ones in between would be appended
// and released again within this call, so they are never linked in. Each is still made where it
// would be made, so that its random values are drawn, its bar is traced and its floor sinks the
// tunnel as appending it would; only its place in the list is skipped. Frames that lie beyond
// where a tick's count still moves are not made: the tunnel is then rebuilt where it now begins,
// at the height it had reached. Returns the frames still to append.
unsigned int skip_frames_beyond_tunnel(generator_state& gen, unsigned int j, level_struct& last) {
  if (j <= tunnel_length) return j;
  const unsigned int skipped = j - tunnel_length;
  if (static_cast<double>(gen.zvalue) - 10.0 * skipped < farthest_counted_z) {
    gen.zvalue = static_cast<float>(static_cast<double>(gen.zvalue) - 10.0 * skipped);
    gen.color ^= static_cast<int>(skipped & 1U);
    last.vertex[0][2][Z] = gen.zvalue;
    last.vertex[0][3][Z] = gen.zvalue;
    return tunnel_length;
  }
  // One frame, made over and over: each starts where the one before it ends.
  level_struct passing{};
  vtxcpy(&passing, &last);
  for (unsigned int round = 0; round < skipped; ++round) {
    if (round > 0) vtxcpy(&passing, &passing);
    gen.zvalue = gen.zvalue - 10;
    maybe_add_obstacle(gen, passing);
    std::rand();  // dropped, as for every frame
    finish_floor(gen, passing);
    generate_level_rest(gen, &passing);
  }
  // The next frame appended starts where the last one skipped ends.
  for (const int corner : {2, 3}) {
    for (int k = 0; k < 3; ++k) last.vertex[0][corner][k] = passing.vertex[0][corner][k];
  }
  return tunnel_length;
}

// Reads `level_file_name` into `level` and the box list, with the messages and traces of a
// reader that loads each record's texture as it comes to it: a fault after some textured records
// ends the load after their textures were loaded. The file is read a piece at a time and each
// record goes into the list as soon as it is read, so that loading holds the list and one piece
// of the file, never the whole file beside the list.
void read_level_file(world& level_world, const std::string& path) {
  const unique_fd file = open_regular_file(path);
  if (!file) error("Error reading file.");
  // The list head comes first, so that records can be linked in as they are read. The tail is
  // kept, so that loading costs the same per box however long the list has grown.
  std::unique_ptr<quad_container_t>& container_first = level_world.container_first;
  container_first = std::make_unique<quad_container_t>();
  quad_container_t* tail = container_first.get();
  const level_record parsed = parse_level_file(file.get(), [&tail](box_record& record) {
    if (parseheader(record, tail) != 0) tail = tail->next.get();
  });
  if (!parsed.signature) error(invalid_level_message());
  if (!parsed.start_complete) error(parsed.fault);
  level_world.level = std::make_unique<quad_container_t>(parsed.course);
  if (!parsed.course_complete) error(parsed.fault);
  if (!parsed.fault.empty()) {
    if (parsed.fault_in_textured_body) std::printf("[D] (header & QUAD_TXTR) == TRUE\n");
    error(parsed.fault);
  }
  std::printf("[*] Level loaded.\n");
}

// Memory that runs out anywhere in loading, the list or its index, ends the game with the
// message of a record that cannot be allocated.
void load_level_file(world& level_world, const std::string& path) {
  try {
    read_level_file(level_world, path);
    level_world.boxes = index_boxes(level_world.container_first.get());
  } catch (const std::bad_alloc&) {
    error("Can't allocate memory...");
  }
}

}  // namespace

void vtxcpy(level_struct* dest, const level_struct* src) {
  for (int k = 0; k < 3; ++k) {
    dest->vertex[0][0][k] = src->vertex[0][3][k];
    dest->vertex[0][1][k] = src->vertex[0][2][k];
  }
}

void generate_level_rest(generator_state& gen, level_struct* ilevel) {
  const float yellow[3] = {1, 1, 0};
  const float green[3] = {0, 1, 0};
  const float* const rgb = gen.color == 0 ? yellow : green;
  gen.color = gen.color == 0 ? 1 : 0;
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

void generate_level_obstacle(generator_state& gen, level_struct* ilevel) {
  ilevel->obstacle = std::make_unique<float[][3]>(4);
  float(*bar)[3] = ilevel->obstacle.get();
  set_corner(bar[0], 20, static_cast<float>(std::rand() % 59) + ilevel->vertex[0][0][Y],
             gen.zvalue);
  std::printf("[D] ilevel->obstacle[0][Y] = %f\n", bar[0][Y]);
  set_corner(bar[1], -20, bar[0][Y], gen.zvalue);
  set_corner(bar[2], -20, bar[1][Y] + 16, gen.zvalue);
  set_corner(bar[3], 20, bar[2][Y], gen.zvalue);
  place_next_obstacle(gen);
}

void generate_level(world& level_world) {
  generator_state& gen = level_world.generator;
  gen = generator_state{};
  gen.zend = gen.zend - 500;
  place_next_obstacle(gen);
  std::printf("  [D] obstacle = %f\n", gen.obstacle);

  level_world.level_first = std::make_unique<level_struct>();
  level_struct* frame = level_world.level_first.get();
  auto next = std::make_unique<level_struct>();
  frame->obstacle = nullptr;
  set_corner(frame->vertex[0][0], 20, -10, gen.zvalue);
  set_corner(frame->vertex[0][1], -20, -10, gen.zvalue);
  gen.zvalue = gen.zvalue - 10;
  set_corner(frame->vertex[0][2], -20, frame->vertex[0][1][Y] - static_cast<float>(std::rand() % 3),
             gen.zvalue);
  set_corner(frame->vertex[0][3], 20, frame->vertex[0][2][Y], gen.zvalue);
  vtxcpy(next.get(), frame);
  generate_level_rest(gen, frame);

  while (gen.zvalue > gen.zend) {
    gen.zvalue = gen.zvalue - 10;
    level_struct* const ahead = next.get();
    frame->next = std::move(next);
    frame = ahead;
    next = std::make_unique<level_struct>();
    maybe_add_obstacle(gen, *frame);
    std::rand();  // one value is drawn and dropped per frame; the seed's sequence relies on it
    finish_floor(gen, *frame);
    vtxcpy(next.get(), frame);
    generate_level_rest(gen, frame);
  }
  // `next` was started but never becomes part of the tunnel; it is released here.

  for (int i = 0; i < 3; ++i) {
    std::printf("[D] level->vertex[0][%i][X] = %f\n", i, frame->vertex[0][i][X]);
    std::printf("[D] level->vertex[0][%i][Y] = %f\n", i, frame->vertex[0][i][Y]);
    std::printf("[D] level->vertex[0][%i][Z] = %f\n", i, frame->vertex[0][i][Z]);
  }
}

void generate_level_frames(world& level_world, unsigned int j) {
  generator_state& gen = level_world.generator;
  std::unique_ptr<level_struct>& level_first = level_world.level_first;
  if (level_first) {
    level_struct* last = level_first.get();
    while (last->next) last = last->next.get();
    j = skip_frames_beyond_tunnel(gen, j, *last);
  }
  for (unsigned int round = 0; round < j && level_first; ++round) {
    gen.zvalue = gen.zvalue - 10;
    auto frame = std::make_unique<level_struct>();
    level_struct* last = level_first.get();
    while (last->next) last = last->next.get();
    vtxcpy(frame.get(), last);
    maybe_add_obstacle(gen, *frame);
    frame->next = nullptr;
    std::rand();  // dropped, as in the initial build
    finish_floor(gen, *frame);
    generate_level_rest(gen, frame.get());
    last->next = std::move(frame);

    std::unique_ptr<level_struct> passed = std::move(level_first);
    level_first = std::move(passed->next);
  }

  int count = 0;
  for (const level_struct* frame = level_first.get(); frame; frame = frame->next.get()) ++count;
  std::printf("  [D] how_many_level_frames = %i\n", count);
}

void generate_level() {
  generate_level(the_world);
}

void generate_level_frames(unsigned int j) {
  generate_level_frames(the_world, j);
}

void load_level(world& level_world, const game_state& game) {
  if (game.random_level != 0) {
    generate_level(level_world);
    std::printf("[D] loadlevel (RANDOM_LEVEL defined) finished.\n");
    return;
  }

  load_level_file(level_world, game.level_file_name);
  std::printf("[D] parseheader(fr, container_first) finished\n");
  std::printf("[D] loadlevel finished.\n");
}

void loadlevel() {
  seed_for_build();
  load_level(the_world, the_game);
}

}  // namespace veltrask
