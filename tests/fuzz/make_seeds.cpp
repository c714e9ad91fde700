// Seed inputs for the fuzzers: make_seeds LEVEL_DIR TABLE_DIR
// Levels: a course box alone, and with coloured, textured, doubly flagged and empty records.
// Table inputs: no table, a whole table, short and long ones, names without a NUL.
// Replays (REPLAY_DIR): the tunnel and a level, with lifts and table tries, and an empty flight.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/highscore.h"
#include "core/main.h"
#include "format/byte_order.h"
#include "format/level_format.h"
#include "format/bytes_hash.h"
#include "format/replay_format.h"

namespace {

using namespace veltrask;

// Replaces a file of the same name. The folder must exist already, because an ofstream creates the
// file but not its folder.
void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `near` and `far` are distances ahead: the corners hold them negated as Z, while min_z and max_z
// keep them positive. The faces alternate between the two planes, and X spans -5 to 5 whatever the
// other sizes.
box_body box(float low, float high, float near, float far) {
  box_body b{};
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      b.vertex[face][corner][X] = corner < 2 ? -5.0F : 5.0F;
      b.vertex[face][corner][Y] = corner % 2 == 0 ? low : high;
      b.vertex[face][corner][Z] = face % 2 == 0 ? -near : -far;
      b.color[face][corner][0] = 1.0F;
    }
  }
  b.min_x = -5;
  b.max_x = 5;
  b.min_y = low;
  b.max_y = high;
  b.min_z = near;
  b.max_z = far;
  return b;
}

// `records` is appended as raw bytes behind the course box, so a caller can also pass bytes that
// put_box_record did not write.
std::string level_with(const std::string& records) {
  const float start[3] = {0, 0, 0};
  std::string bytes;
  put_level_header(bytes, start);
  put_box_body(bytes, box(-40, 40, 0, 500));
  return bytes + records;
}

// Follows the input layout of the high-score fuzzer: flag, float, name field, table. Padding the
// name to its full size keeps the table at byte 25 even for a short name like "bob".
std::string table_input(bool exists, float score, const std::string& name,
                        const std::string& table) {
  std::string input(1, exists ? '\1' : '\0');
  put_float_le(input, score);
  std::string field = name.substr(0, highscore_name_size);
  field.resize(highscore_name_size, '\0');
  return input + field + table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_seeds LEVEL_DIR TABLE_DIR REPLAY_DIR\n");
    return 2;
  }
  const std::filesystem::path replays = argv[3];
  std::filesystem::create_directories(replays);
  replay_record flight;
  flight.name = "ann";
  flight.build_seed = 1766030000U;
  flight.flight_seed = 1766030001U;
  flight.end = replay_end::crash;
  flight.distance = 151.5F;
  flight.score = 303;
  // The run lengths must add up to `ticks`: 3 + 10 + 200 + 1 + 40 = 254. The lift at 220 lies
  // within that count.
  flight.runs = {3, 10, 200, 1, 40};
  flight.ticks = 254;
  flight.lifts = {220};
  flight.tries = {table_try::made};
  write(replays / "tunnel", encode_replay(flight));
  // The same record is reused, so name, seeds, runs, lifts, distance and score carry over from the
  // tunnel flight.
  flight.level = "gates.lvl";
  flight.level_hash = bytes_hash("a level's bytes");
  flight.end = replay_end::win;
  flight.place = 2;
  flight.tries = {table_try::entered, table_try::not_entered, table_try::given_up};
  write(replays / "level", encode_replay(flight));
  write(replays / "no_ticks", encode_replay(replay_record{}));
  const std::filesystem::path levels = argv[1];
  const std::filesystem::path tables = argv[2];
  std::filesystem::create_directories(levels);
  std::filesystem::create_directories(tables);

  std::string colour;
  put_box_record(colour, colour_record(box(-5, 5, 100, 110)));
  std::string textured;
  put_box_record(textured, texture_record(box(0, 9, 200, 210), "wall.rgb"));
  std::string both;
  // Fifteen letters fill the name field and leave no room for a NUL.
  box_record doubly = texture_record(box(1, 2, 60, 70), "abcdefghijklmno");
  // texture_record supplies only the textured box, so the header and the second body are set by
  // hand to match each other.
  doubly.header = QUAD_BOTH;
  doubly.colour_box = std::make_unique<box_body>(box(-1, 1, 50, 60));
  put_box_record(both, doubly);
  write(levels / "course_only", level_with({}));
  write(levels / "colour", level_with(colour));
  write(levels / "textured", level_with(textured));
  write(levels / "both_bits", level_with(both));
  // A lone header byte with no body, then a whole record that the reader must find right behind
  // it.
  write(levels / "empty_record", level_with(std::string(1, '\x05') + colour));
  write(levels / "all_kinds", level_with(colour + textured + both + colour));

  highscore_table table = new_highscore_table("alice", 900.0F);
  // Record 0 keeps alice's 900; the others fall from 800 to 0.
  for (std::size_t i = 1; i < highscore_entries; ++i) table[i].score = 900.0F - 100.0F * i;
  const std::string whole = serialize_highscore_table(table);
  write(tables / "no_table", table_input(false, 10.0F, "bob", {}));
  // 450 belongs at index 5, between 500 and 400.
  write(tables / "whole", table_input(true, 450.0F, "bob", whole));
  write(tables / "beats_none", table_input(true, -1.0F, "bob", whole));
  write(tables / "empty_file", table_input(true, 0.0F, "bob", {}));
  // 100 bytes hold four whole 24-byte records and four bytes of the fifth name.
  write(tables / "short", table_input(true, 650.0F, "bob", whole.substr(0, 100)));
  write(tables / "long", table_input(true, 950.0F, "bob", whole + whole.substr(0, 60)));
  write(tables / "no_nul_names",
        table_input(true, 350.0F, "nineteen-characters", std::string(highscore_file_size, 'x')));
  return 0;
}
