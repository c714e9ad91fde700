// The level tool: round trips between level files and their TOML descriptions, what `build` makes
// of a description, what `check` finds in a level (its record, from the tool's own check code),
// the picture of `render`, textures and score tables; and, run as an author runs it, every
// command's status and exact words for bad input, and check's words for its findings.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "check/level_check.h"
#include "cli/help_text.h"
#include "common/number_text.h"
#include "core/error.h"
#include "core/highscore.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "core/texture.h"
#include "fake_texture.h"
#include "format/byte_order.h"
#include "format/flight.h"
#include "format/level_format.h"
#include "format/replay_format.h"
#include "hang_guard.h"
#include "level_files.h"
#include "picture/level_picture.h"
#include "source/level_source.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace veltrask {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::write_file;

float from_bits(std::uint32_t bits) {
  return std::bit_cast<float>(bits);
}

// Where two byte strings first differ, for a readable failure.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
         ", first difference at byte " + std::to_string(i);
}

// dump, build, and the same bytes again; a second dump gives the same text.
void expect_round_trip(const std::string& bytes) {
  write_file("in.lvl", bytes);
  const auto dumped = run_tool({"dump", "in.lvl", "-o", "in.toml"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  const auto built = run_tool({"build", "in.toml", "-o", "out.lvl"});
  ASSERT_EQ(built.status, 0) << built.err << read_file("in.toml");
  const std::string rebuilt = read_file("out.lvl");
  EXPECT_TRUE(rebuilt == bytes) << first_difference(rebuilt, bytes) << "\n" << read_file("in.toml");
  const auto again = run_tool({"dump", "out.lvl"});
  EXPECT_EQ(again.out, read_file("in.toml").replace(0, read_file("in.toml").find('\n'),
                                                    "# Veltrask3D level, from out.lvl"));
}

std::string header_only(const box_body& course, const float start[3] = nullptr) {
  const float origin[3] = {0, 0, 0};
  std::string out;
  put_level_header(out, start != nullptr ? start : origin);
  put_box_body(out, course);
  return out;
}

const box_body course = testing::make_box(-20, 20, -30, 30, 0, 500, 0.1F, 0.2F, 0.3F);

TEST(RoundTrip, ShippedLevels) {
  for (const std::string& name : testing::shipped_levels) {
    SCOPED_TRACE(name);
    testing::temp_dir dir;
    expect_round_trip(read_file(testing::built_levels() + "/" + name + ".lvl"));
  }
}

// Files the game reads that the simple form cannot say: every kind of record and odd floats.
TEST(RoundTrip, EveryRecordTheFormatHolds) {
  const box_body red = testing::make_box(-20, 20, -30, -10, 50, 60, 1, 0, 0);
  const box_body blue = testing::make_box(-5, 5, 0, 10, 70, 90, 0, 0, 1);

  box_body odd = red;
  odd.vertex[0][0][0] = from_bits(0x7FC00001U);  // quiet NaN with a payload
  odd.vertex[1][2][1] = from_bits(0xFFC00000U);  // negative NaN
  odd.vertex[2][3][2] = from_bits(0x7F800001U);  // signalling NaN
  odd.vertex[3][1][0] = -0.0F;
  odd.vertex[4][0][1] = std::numeric_limits<float>::denorm_min();
  odd.vertex[5][3][2] = std::numeric_limits<float>::max();
  odd.color[0][1][0] = 0.1F;
  odd.color[2][2][1] = 1.0F / 3.0F;
  odd.color[5][0][2] = -std::numeric_limits<float>::infinity();
  odd.min_y = std::numeric_limits<float>::lowest();
  odd.max_z = from_bits(0x7FFFFFFFU);
  const float odd_start[3] = {0.1F, -0.0F, 1e-30F};

  std::string all = header_only(course, odd_start);
  put_box_record(all, testing::record_of(QUAD_COLOR, red, ""));
  put_box_record(all, testing::record_of(QUAD_TXTR, blue, "stone.rgb"));
  put_box_record(all, testing::record_of(QUAD_COLOR | QUAD_TXTR, blue, "crate.rgb",
                                         &red));  // two bodies, one kept
  for (const unsigned char header : {0x00, 0x01, 0x3F})
    put_box_record(all, testing::record_of(header, red, ""));
  put_box_record(all, testing::record_of(0x81, red, ""));
  put_box_record(all, testing::record_of(0x7F, blue, "ice.rgb"));
  put_box_record(all, testing::record_of(0xFF, blue, "a", &odd));
  put_box_record(all, testing::record_of(QUAD_TXTR, red, "abcdefghijklmno"));  // 15 bytes, no NUL
  put_box_record(all, testing::record_of(QUAD_TXTR, red, std::string("a.rgb\0junk\xff\x01", 12)));
  put_box_record(all, testing::record_of(QUAD_COLOR, odd, ""));

  std::string cut_name = header_only(course);  // the file ends inside the last name
  put_box_record(cut_name, testing::record_of(QUAD_TXTR, blue, "stone.rgb"));
  cut_name.resize(cut_name.size() - 11);
  std::string no_name = header_only(course);
  put_box_record(no_name, testing::record_of(QUAD_TXTR, blue, ""));
  no_name.resize(no_name.size() - texture_name_size);

  box_body odd_course = course;
  odd_course.min_y = from_bits(0x7FC00000U);
  const std::map<std::string, std::string> files = {
      {"every kind of record", all},
      {"no records", header_only(course)},
      {"a name cut short by the end of the file", cut_name},
      {"a name field missing at the end of the file", no_name},
      {"a course with a NaN bound", header_only(odd_course)},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    testing::temp_dir dir;
    expect_round_trip(bytes);
  }
}

// Plain boxes dump in the simple form, with colours as the author wrote them where they can be.
TEST(RoundTrip, PlainBoxesDumpInTheSimpleForm) {
  testing::temp_dir dir;
  write_file("plain.toml", R"(
start = [1.5, 0, -2]
[course]
x = [-20, 20]
height = [-30, 30]
distance = [0, 400]
color = "#102030"
[[box]]
x = [-20, 20]
height = [-30, -10]
distance = [100, 120.5]
color = [0.5, 0.25, 0.001]
[[box]]
x = [-1e-3, 2]
height = [0, 0]
distance = [200, 210]
texture = "stone.rgb"
color = "#ff8000"
[[box]]
x = [-20, 20]
height = [10, 30]
distance = [300, 310]
texture = "crate.rgb"
)");
  ASSERT_EQ(run_tool({"build", "plain.toml", "-o", "plain.lvl"}).status, 0);
  const auto dumped = run_tool({"dump", "plain.lvl"});
  ASSERT_EQ(dumped.status, 0) << dumped.err;
  EXPECT_EQ(dumped.out.find("corners"), std::string::npos) << dumped.out;
  EXPECT_EQ(dumped.out.find("header"), std::string::npos) << dumped.out;
  for (const char* line :
       {"start = [1.5, 0.0, -2.0]", "color = \"#102030\"", "color = [0.5, 0.25, 0.001]",
        "distance = [100.0, 120.5]", "x = [-0.001, 2.0]", "color = \"#ff8000\"",
        "texture = \"stone.rgb\"", "texture = \"crate.rgb\""}) {
    EXPECT_NE(dumped.out.find(std::string(line) + "\n"), std::string::npos) << line;
  }
  expect_round_trip(read_file("plain.lvl"));
}

struct point {
  float x, y, z;
};
point corner_of(const box_body& box, int face, int corner) {
  const float* v = box.vertex[face][corner];
  return {v[0], v[1], v[2]};
}

// What the game loads from a built description: faces, bounds, colours and textures from the
// author's ranges, with forward as negative scene z and every face's corners in the same turn.
TEST(Build, MakesFacesAndBoundsFromTheRanges) {
  testing::temp_dir dir;
  write_file("stone.rgb", std::string(196608, '\x40'));
  write_file("box.toml", R"(
[course]
x = [-20, 20]
height = [-30, 30]
distance = [0, 400]
color = "#ff8000"
[[box]]
x = [-4, 6]
height = [-30, -10]
distance = [100, 120]
texture = "stone.rgb"
)");
  const auto built = run_tool({"build", "box.toml", "-o", "box.lvl"});
  ASSERT_EQ(built.status, 0) << built.err;
  level_file_name = "box.lvl";
  random_level = 0;
  loadlevel();

  EXPECT_EQ(level->min_y, -30);
  EXPECT_EQ(level->max_y, 30);
  EXPECT_EQ(level->min_z, 0);
  EXPECT_EQ(level->max_z, 400);
  EXPECT_EQ(level->textured, 0);
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      EXPECT_EQ(level->color[face][corner][0], 1.0F);
      EXPECT_EQ(level->color[face][corner][1], static_cast<float>(128 / 255.0));
      EXPECT_EQ(level->color[face][corner][2], 0.0F);
    }
  }

  ASSERT_NE(container_first->next, nullptr);
  const quad_container_t& box = *container_first->next;
  EXPECT_EQ(box.next, nullptr);
  EXPECT_EQ(box.textured, 1);
  EXPECT_EQ(testing::textures_loaded, std::vector<std::string>{"stone.rgb"});
  EXPECT_EQ(box.min_x, -4);
  EXPECT_EQ(box.max_x, 6);
  EXPECT_EQ(box.min_y, -30);
  EXPECT_EQ(box.max_y, -10);
  EXPECT_EQ(box.min_z, 100);
  EXPECT_EQ(box.max_z, 120);

  // The near face faces the player at scene z -100, its first corner at the top left.
  for (int corner = 0; corner < 4; ++corner) {
    EXPECT_EQ(corner_of(box, 0, corner).z, -100);
    EXPECT_EQ(corner_of(box, 1, corner).z, -120);
  }
  EXPECT_EQ(corner_of(box, 0, 0).x, -4);
  EXPECT_EQ(corner_of(box, 0, 0).y, -10);
  EXPECT_EQ(corner_of(box, 0, 2).x, 6);
  EXPECT_EQ(corner_of(box, 0, 2).y, -30);

  // Every face: corners on the box, four different ones, counter-clockwise seen from outside.
  const point centre{1, -20, -110};
  for (int face = 0; face < 6; ++face) {
    SCOPED_TRACE(face);
    const point a = corner_of(box, face, 0);
    const point b = corner_of(box, face, 1);
    const point c = corner_of(box, face, 2);
    const point d = corner_of(box, face, 3);
    const point u{b.x - a.x, b.y - a.y, b.z - a.z};
    const point v{c.x - b.x, c.y - b.y, c.z - b.z};
    const point normal{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    const point mid{(a.x + c.x) / 2 - centre.x, (a.y + c.y) / 2 - centre.y,
                    (a.z + c.z) / 2 - centre.z};
    EXPECT_GT(normal.x * mid.x + normal.y * mid.y + normal.z * mid.z, 0);
    EXPECT_EQ(a.x + c.x, b.x + d.x);  // a rectangle: the diagonals share their middle
    EXPECT_EQ(a.y + c.y, b.y + d.y);
    EXPECT_EQ(a.z + c.z, b.z + d.z);
  }
}

const std::string good_course =
    "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, 400]\n";

// Each fault is told in one line naming the file, line and column, and leaves no level file
// behind.
TEST(Build, RefusesBadDescriptions) {
  const std::string box = "[[box]]\nx = [-20, 20]\nheight = [0, 1]\ndistance = [10, 20]\n";
  const std::string raw_body =
      "bounds = [0, 0, 0, 0, 0, 0]\ncorners = [[[0,0,0],[0,0,0],[0,0,0],[0,0,0]]]\n";
  struct bad_source {
    std::string text;
    std::string message;
  } cases[] = {
      {"[course\n", "bad.toml:1:8: Error while parsing table header: expected ']', saw '\\n'"},
      {"[course]\nx = [-20, 20]\nheigth = [0, 1]\n",
       "bad.toml:3:1: unknown key 'heigth' in the course (it may hold: x, height, distance, "
       "color, shade)"},
      // Two mistakes: no course, and a box of nothing.
      {"[[box]]\n",
       "bad.toml:1:1: the level needs 'course'\nveltrask3d-level: bad.toml:1:1: box 1 needs a "
       "'color' or a "
       "'texture'"},
      {"[course]\nx = [20, -20]\n",
       "bad.toml:2:5: the course x must run from low to high, not [20, -20]"},
      {good_course + box, "bad.toml:5:1: box 1 needs a 'color' or a 'texture'"},
      {good_course + box + "color = \"#12345\"\n",
       "bad.toml:9:9: box 1 color must be \"#rrggbb\" or three numbers, not \"#12345\""},
      {good_course + box + "color = [1, 2]\n",
       "bad.toml:9:9: box 1 color must be an array of 3 values"},
      {good_course + box + "texture = \"abcdefghijklmnop\"\n",
       "bad.toml:9:11: box 1 texture \"abcdefghijklmnop\" is 16 bytes; a level file holds 15 at "
       "most"},
      {good_course + box + "texture = \"\"\n",
       "bad.toml:9:11: box 1 texture must name a file, not be empty"},
      {good_course + box + "texture = \"a\\u0000b.rgb\"\n",
       "bad.toml:9:11: box 1 texture holds a NUL byte, which would end the name the game opens; "
       "give the stored bytes with texture_field instead"},
      {good_course + "[[box]]\nheader = 256\n",
       "bad.toml:6:10: box 1 header must be a byte, 0 to 255 (0x00 to 0xFF)"},
      {good_course + "[[box]]\nheader = 0xC0\n" + raw_body,
       "bad.toml:5:1: box 1 (header 0xC0) needs 'first'"},
      {good_course + "[[box]]\nheader = 0x80\n" + raw_body,
       "bad.toml:8:11: box 1 corners must be an array of 6 values"},
      {good_course + "[[box]]\nheader = 0x01\ntexture = \"a\"\n",
       "bad.toml:7:1: unknown key 'texture' in box 1 (header 0x01), which holds no box, (it may "
       "hold: header)"},
      {std::string("start = [1e39, 0, 0]\n") + good_course,
       "bad.toml:1:10: start is beyond the range of a single-precision float"},
      {std::string("start = [\"0x123\", 0, 0]\n") + good_course,
       "bad.toml:1:10: start must be a number, or \"0x\" and 8 hex digits giving a float's bits"},
      {"box = 3\n" + good_course, "bad.toml:1:7: box must be an array of tables: [[box]]"},
  };
  for (const bad_source& bad : cases) {
    SCOPED_TRACE(bad.text);
    testing::temp_dir dir;
    write_file("bad.toml", bad.text);
    const auto result = run_tool({"build", "bad.toml", "-o", "bad.lvl"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veltrask3d-level: " + bad.message + "\n");
    EXPECT_FALSE(std::filesystem::exists("bad.lvl"));
  }
}

// A practice copy is checked at the speed `play --from` starts it at, unless --speed says
// otherwise: 2 risen at the marks 350 and 700 is 3.
TEST(Check, APracticeCopyAtItsOwnSpeed) {
  testing::temp_dir dir;
  write_file("level.toml", good_course);
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level-from-700.lvl"}).status, 0);
  const auto copy = run_tool({"check", "level-from-700.lvl"});
  EXPECT_EQ(copy.err,
            "veltrask3d-level: level-from-700.lvl: a practice copy from distance 700: checked at "
            "speed 3, the speed 'play --from 700' starts it at\n");
  EXPECT_NE(copy.out.find("won at speed 3"), std::string::npos) << copy.out;
  const auto given = run_tool({"check", "level-from-700.lvl", "--speed", "2"});
  EXPECT_EQ(given.err, "");
  EXPECT_NE(given.out.find("won at speed 2"), std::string::npos) << given.out;
  // play names a copy from 700.5 with '_' for the point, so that 700 and 700.5 keep two tables.
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level-from-700_5.lvl"}).status, 0);
  const auto half = run_tool({"check", "level-from-700_5.lvl"});
  EXPECT_NE(half.err.find("a practice copy from distance 700.5: checked at speed 3"),
            std::string::npos)
      << half.err;
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level-from-x.lvl"}).status, 0);
  EXPECT_NE(run_tool({"check", "level-from-x.lvl"}).out.find("won at speed 2"), std::string::npos);
}

// Every mistake in one run, in the file's order, each with its line; no level is written.
TEST(Build, ReportsEveryMistakeItFinds) {
  testing::temp_dir dir;
  write_file("three.toml",
             "[[box]]\n"                                              // 1
             "x = [-20, 20]\nheight = [0, 1]\n"                       // 2-3
             "distance = [10, 20]\ncolour = \"#c03020\"\n"            // 4-5: misspelt
             "[course]\n"                                             // 6
             "x = [20, -20]\nheight = [-30, 30]\n"                    // 7-8: backwards
             "distance = [0, 900]\ncolor = \"#203040\"\n"             // 9-10
             "[[box]]\n"                                              // 11
             "x = [-20, 20]\nheight = [0, 1]\ndistance = [30, 40]\n"  // 12-14
             "texture = \"\"\n"                                       // 15: empty
             "[[box]]\n"                                              // 16
             "x = [-20, 20]\nheight = [0, 1]\ndistance = [50, 60]\ncolor = \"#102030\"\n");
  const auto result = run_tool({"build", "three.toml", "-o", "three.lvl"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "veltrask3d-level: three.toml:5:1: unknown key 'colour' in box 1 (it may hold: x, "
            "height, distance, color, texture, shade)\n"
            "veltrask3d-level: three.toml:7:5: the course x must run from low to high, not [20, "
            "-20]\n"
            "veltrask3d-level: three.toml:15:11: box 2 texture must name a file, not be empty\n");
  EXPECT_FALSE(std::filesystem::exists("three.lvl"));
}

TEST(Build, RefusesAShortNameFieldBeforeTheLastBox) {
  testing::temp_dir dir;
  std::string bytes = header_only(course);
  put_box_record(bytes, testing::record_of(QUAD_TXTR, course, "stone.rgb"));
  bytes.resize(bytes.size() - 4);
  write_file("cut.lvl", bytes);
  ASSERT_EQ(run_tool({"dump", "cut.lvl", "-o", "cut.toml"}).status, 0);
  std::string text = read_file("cut.toml");
  write_file("cut.toml", text + "\n[[box]]\nheader = 0\n");
  const auto result = run_tool({"build", "cut.toml", "-o", "cut2.lvl"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.err,
      "veltrask3d-level: cut.toml:10:1: box 1: a texture_field shorter than 15 bytes ends the "
      "file, so only the last box may have one\n");
}

// dump, check and render all load a level as the game does, and report its own message.
TEST(LevelCommands, ReportTheGamesOwnErrorForABrokenFile) {
  const std::string whole = header_only(course);
  const std::string bad_signature = "\x40\xF6\xDA\x3F" + whole.substr(4);
  const std::vector<std::pair<std::string, std::string>> broken = {
      {"Not a valid level file. Your install may be corrupted. Visit "
       "https://veltrask3d.example.org and contact me for more information.",
       bad_signature},
      {"Error reading file (read_vertex failed)", whole.substr(0, 10)},
      {"Error reading file (read_rectangle failed)", whole.substr(0, 300)},
      {"Error reading file (read_quad_info failed)", whole.substr(0, whole.size() - 4)},
      {"Error reading file (read_quad_info failed)",
       whole + '\x80' + whole.substr(16, box_body_size - 1)},
  };
  for (const std::string command : {"dump", "check", "render"}) {
    for (const auto& [message, bytes] : broken) {
      SCOPED_TRACE(command + ": " += message);
      testing::temp_dir dir;
      write_file("broken.lvl", bytes);
      std::vector<std::string> args = {command, "broken.lvl"};
      if (command == "render") args.insert(args.end(), {"-o", "out.png"});
      const auto result = run_tool(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.err, "veltrask3d-level: broken.lvl: " + message + "\n");
    }
    testing::temp_dir dir;
    std::vector<std::string> args = {command, "missing.lvl"};
    if (command == "render") args.insert(args.end(), {"-o", "out.png"});
    const auto missing = run_tool(args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "veltrask3d-level: missing.lvl: Error reading file. (No such file or directory)\n");
  }
}

std::string course_with(const std::string& boxes, const std::string& height = "[-30, 30]") {
  return "[course]\nx = [-20, 20]\nheight = " + height + "\ndistance = [0, 300]\n" + boxes;
}
std::string box_at(const std::string& height, const std::string& distance,
                   const std::string& look = "color = \"#ff0000\"") {
  return "[[box]]\nx = [-20, 20]\nheight = " + height + "\ndistance = " + distance + "\n" + look +
         "\n";
}

// Brightness of a colour, for comparing shades of it.
float brightness(const float (&rgb)[3]) {
  return rgb[0] + rgb[1] + rgb[2];
}

// shade bakes light into a plain box's corner colours and changes nothing else: the top is
// lighter than the colour given, the sides and bottom darker; "height" darkens the higher
// corners, "distance" the further ones. A level's shade is every box's and the course's unless
// one says otherwise.
TEST(Build, ShadeBakesLightIntoTheCornerColoursOnly) {
  testing::temp_dir dir;
  const std::string box =
      "x = [-20, 20]\nheight = [-30, -10]\ndistance = [100, 130]\n"
      "color = \"#808080\"\n";
  const auto build = [&](const std::string& level_shade, const std::string& box_shade) {
    write_file("level.toml", level_shade + course_with("[[box]]\n" + box_shade + box));
    const auto built = run_tool({"build", "level.toml", "-o", "level.lvl"});
    EXPECT_EQ(built.status, 0) << built.err;
    return parse_level(read_file("level.lvl"));
  };
  const level_record flat = build("", "");
  const float grey = brightness(flat.records[0].box.color[0][0]);
  // Faces of a box made from ranges: near, far, left, right, top, bottom.
  for (const std::string level_shade : {"shade = true\n", ""}) {
    SCOPED_TRACE(level_shade);
    const level_record lit = build(level_shade, level_shade.empty() ? "shade = true\n" : "");
    const box_body& body = lit.records[0].box;
    EXPECT_EQ(std::memcmp(body.vertex, flat.records[0].box.vertex, sizeof body.vertex), 0);
    EXPECT_EQ(body.min_y, flat.records[0].box.min_y);
    EXPECT_EQ(body.max_z, flat.records[0].box.max_z);
    EXPECT_GT(brightness(body.color[4][0]), grey);        // top
    EXPECT_FLOAT_EQ(brightness(body.color[0][0]), grey);  // near: the face flown towards
    EXPECT_LT(brightness(body.color[2][0]), grey);        // left
    EXPECT_LT(brightness(body.color[5][0]), brightness(body.color[2][0]));  // bottom
    // The course, seen from inside: its floor lighter than its ceiling.
    EXPECT_EQ(brightness(lit.course.color[5][0]) > brightness(lit.course.color[4][0]),
              !level_shade.empty());
  }
  const level_record by_height = build("", "shade = \"height\"\n");
  const auto& near_face = by_height.records[0].box.color[0];  // corners top-left, bottom-left
  EXPECT_LT(brightness(near_face[0]), brightness(near_face[1]));
  const level_record by_distance = build("", "shade = \"distance\"\n");
  const auto& top_face = by_distance.records[0].box.color[4];  // far corner first, then near
  EXPECT_LT(brightness(top_face[0]), brightness(top_face[1]));
  // A box may opt out of its level's shade.
  const level_record opted_out = build("shade = true\n", "shade = false\n");
  EXPECT_EQ(std::memcmp(opted_out.records[0].box.color, flat.records[0].box.color,
                        sizeof flat.records[0].box.color),
            0);

  // Nothing to shade on a textured box, and raw colours are the author's own.
  const std::pair<std::string, std::string> refused[] = {
      {course_with("[[box]]\nx = [-20, 20]\nheight = [-30, -10]\ndistance = [100, 130]\n"
                   "texture = \"a.rgb\"\nshade = true\n"),
       "bad.toml:10:9: box 1 is textured: the game draws no colour to shade"},
      {"shade = \"sideways\"\n" + course_with(""),
       "bad.toml:1:9: the level shade must be true, false, \"height\" or \"distance\""},
      {course_with("[[box]]\nheader = 0x80\nshade = true\n"),
       "bad.toml:7:1: unknown key 'shade' in box 1 (header 0x80) (it may hold: header, bounds, "
       "corners, colors)"},
  };
  for (const auto& [source, message] : refused) {
    write_file("bad.toml", source);
    const auto result = run_tool({"build", "bad.toml", "-o", "bad.lvl"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veltrask3d-level: " + message + "\n");
  }
}

// What check finds in the level a description in the current folder builds, its textures looked
// up in the current folder, as `check level.lvl` would look them up.
tool::check_result check_source(const std::string& source, float speed = 2.0F) {
  write_file("level.toml", source);
  return tool::check_level(tool::parse_level_source("level.toml"), {speed, "."});
}

// Check's findings in one line each, from its record: what the course has wrong, each box
// finding in check's order with what it holds, and the verdict with where the flights stop.
std::string findings(const tool::check_result& result) {
  using tool::number;
  std::string text;
  const tool::course_findings& course = result.course;
  const std::pair<bool, const char*> flags[] = {
      {course.no_room, "no room"},
      {course.far_end_behind, "far end behind"},
      {course.start_stored, "start stored"},
      {course.start_outside_height, "start outside height"},
      {course.start_outside_distance, "start outside distance"}};
  for (const auto& [set, name] : flags) {
    if (set) text += std::string("course: ") + name + "\n";
  }
  const auto colour = [](const tool::colour_fault& fault) {
    return fault.nan ? std::string("nan") : number(fault.low) + " to " + number(fault.high);
  };
  if (course.colour) text += "course: colour " + colour(*course.colour) + "\n";
  static const char* const faults[] = {
      "never hit", "start inside",  "outside", "reaches outside", "beside",
      "texture",   "never reached", "colour",  "narrow",          "no box"};
  static const char* const troubles[] = {"empty name",  "missing",   "cannot stat", "folder",
                                         "fifo",        "socket",    "device",      "not regular",
                                         "cannot read", "wrong size"};
  for (const tool::box_finding& box : result.boxes) {
    text += "box " + std::to_string(box.box) + ": " + faults[static_cast<int>(box.fault)];
    if (box.fault == tool::box_fault::texture) {
      text += std::string(" ") + troubles[static_cast<int>(box.texture)] + " " + box.path;
      if (box.texture == tool::texture_trouble::wrong_size) text += " " + std::to_string(box.size);
    } else if (box.fault == tool::box_fault::colour) {
      text += " " + colour(box.colour);
    } else if (box.fault == tool::box_fault::narrow) {
      text += " x " + number(box.drawn_x[0]) + " to " + number(box.drawn_x[1]);
    } else if (box.fault == tool::box_fault::no_box) {
      text += " to " + std::to_string(box.last);
    }
    text += "\n";
  }
  switch (result.outcome) {
    case tool::verdict::won:
      text += "won";
      break;
    case tool::verdict::grazing:
      text += "grazing";
      break;
    case tool::verdict::not_won:
      text += "not won: past " + number(result.not_won->furthest) + ", stopped by";
      for (const std::size_t box : result.not_won->boxes) text += " " + std::to_string(box);
      if (result.not_won->course_bounds) text += " and the course";
      break;
    case tool::verdict::unknown:
      text += "unknown";
      break;
  }
  return text + "\n";
}

struct check_case {
  std::string name;
  std::string source;
  std::string found;  // `findings` of the level
};

// Faults of a level an author should know of, as check records them: boxes out of place or out
// of reach, textures the game cannot use, colours it clamps, and where the flights stop when none
// wins.
TEST(Check, FindsWhatAnAuthorShouldKnow) {
  const check_case cases[] = {
      {"outside the course", course_with(box_at("[40, 50]", "[100, 110]")),
       "box 1: outside\nwon\n"},
      {"partly outside", course_with(box_at("[20, 40]", "[100, 110]")),
       "box 1: reaches outside\nwon\n"},
      {"beyond the far end", course_with(box_at("[0, 10]", "[400, 410]")), "box 1: outside\nwon\n"},
      {"beside the course",
       course_with("[[box]]\nx = [30, 40]\nheight = [-30, 30]\ndistance = [100, 110]\n"
                   "color = \"#ff0000\"\n"),
       "box 1: outside\nbox 1: beside\nnot won: past 102, stopped by 1\n"},
      {"a box to one side",
       course_with("[[box]]\nx = [15, 20]\nheight = [-30, 30]\ndistance = [100, 110]\n"
                   "color = \"#ff0000\"\n"),
       "box 1: narrow x 15 to 20\nnot won: past 102, stopped by 1\n"},
      {"two boxes that close the course together",
       course_with(box_at("[-30, 1]", "[100, 110]") + box_at("[0, 30]", "[105, 120]")),
       "not won: past 104, stopped by 1 2\n"},
      {"empty", course_with(box_at("[5, 5]", "[100, 110]")), "box 1: never hit\nwon\n"},
      {"records without a box, each run one finding",
       course_with("[[box]]\nheader = 0\n[[box]]\nheader = 0x3F\n" +
                   box_at("[-30, -20]", "[100, 110]") + "[[box]]\nheader = 1\n"),
       "box 1: no box to 2\nbox 4: no box to 4\nwon\n"},
      {"start inside a box", course_with(box_at("[-5, 5]", "[-5, 5]")),
       "box 1: start inside\nbox 1: reaches outside\nnot won: past 0, stopped by 1\n"},
      {"start above the course", course_with("", "[-30, -1]"),
       "course: start outside height\nnot won: past 0, stopped by and the course\n"},
      {"missing texture", course_with(box_at("[-30, -20]", "[100, 110]", "texture = \"no.rgb\"")),
       "box 1: texture missing ./no.rgb\nwon\n"},
      {"textures that are no files",
       course_with(box_at("[-30, -20]", "[100, 110]", "texture = \"folder.rgb\"") +
                   box_at("[-30, -20]", "[120, 130]", "texture = \"fifo.rgb\"") +
                   box_at("[-30, -20]", "[140, 150]", "texture = \"/dev/zero\"")),
       "box 1: texture folder ./folder.rgb\nbox 2: texture fifo ./fifo.rgb\n"
       "box 3: texture device /dev/zero\nwon\n"},
      {"a texture whose read fails, twice",
       course_with(box_at("[-30, -20]", "[100, 110]", "texture = \"/proc/self/mem\"") +
                   box_at("[-30, -20]", "[120, 130]", "texture = \"/proc/self/mem\"")),
       "box 1: texture cannot read /proc/self/mem\nbox 2: texture cannot read /proc/self/mem\n"
       "won\n"},
      {"short texture", course_with(box_at("[-30, -20]", "[100, 110]", "texture = \"short.rgb\"")),
       "box 1: texture wrong size ./short.rgb 100\nwon\n"},
      {"too high to climb to in time", course_with(box_at("[20, 30]", "[20, 30]")),
       "box 1: never reached\nwon\n"},
      {"a wall", course_with(box_at("[-30, 30]", "[100, 110]") + box_at("[0, 5]", "[200, 210]")),
       "box 2: never reached\nnot won: past 102, stopped by 1\n"},
      {"colours in 0-255",
       course_with(box_at("[-30, -20]", "[100, 110]", "color = [200, 64, 48]") +
                   box_at("[20, 30]", "[150, 160]", "color = [0.5, -0.25, 0]")),
       "box 1: colour 0 to 200\nbox 2: colour -0.25 to 1\nwon\n"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::temp_dir dir;
    write_file("short.rgb", std::string(100, 'x'));
    std::filesystem::create_directory("folder.rgb");
    ASSERT_EQ(mkfifo("fifo.rgb", 0600), 0);
    EXPECT_EQ(findings(check_source(c.source)), c.found);
  }
}

// What an author reads of a level with faults, and the status a script gets: every finding in
// words, one line each.
TEST(Check, WordsTheFindingsForAnAuthor) {
  testing::temp_dir dir;
  write_file("level.toml",
             course_with(box_at("[-30, 30]", "[100, 110]") + box_at("[0, 5]", "[200, 210]") +
                         box_at("[-30, -20]", "[50, 60]", "texture = \"no.rgb\"") +
                         box_at("[-30, -20]", "[70, 80]", "color = [200, 64, 48]")));
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto result = run_tool({"check", "level.lvl"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(
      result.out,
      "level.lvl: 4 records; course height -30 to 30, x -20 to 20, far end at distance 300\n"
      "level.lvl: textured boxes: 1\n"
      "level.lvl: warning: box 3: texture \"no.rgb\" is missing (looked for ./no.rgb); the game "
      "stops with \"Can't open texture file!\"\n"
      "level.lvl: warning: box 2 is out of every flight's reach at speed 2: no flight comes to its "
      "height 0 to 5 while at its distance 200 to 210\n"
      "level.lvl: warning: the level cannot be won at speed 2: no flight gets past distance 102; "
      "stopped there by box 1 (x -20 to 20, height -30 to 30, distance 100 to 110)\n"
      "level.lvl: warning: box 4 has colour components outside 0 to 1 (from 0 to 200); the game "
      "clamps them, so 200 shows as 1: for 0-255 values write \"#rrggbb\" or divide by 255\n");
  EXPECT_EQ(result.err, "");
}

// Whether check says the game stops on a texture is what the game's own loader does with it:
// it stops on every texture trouble but a file of the wrong size, which it reads.
TEST(Check, TextureVerdictsAreTheGameLoaders) {
  testing::temp_dir dir;
  write_file("whole.rgb", std::string(level_texture_bytes, 'x'));
  write_file("short.rgb", std::string(100, 'x'));
  write_file("empty.rgb", "");
  std::filesystem::create_directory("folder.rgb");
  ASSERT_EQ(mkfifo("fifo.rgb", 0600), 0);
  std::filesystem::create_symlink("/dev/zero", "zero.rgb");
  std::filesystem::create_symlink("whole.rgb", "link.rgb");
  const std::string names[] = {"whole.rgb", "short.rgb", "empty.rgb", "folder.rgb", "fifo.rgb",
                               "zero.rgb",  "link.rgb",  "/dev/zero", "/dev/null",  "no.rgb"};
  std::string source = course_with("");
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const std::string near = std::to_string(100 + 20 * i);
    const std::string far = std::to_string(110 + 20 * i);
    source += box_at("[-30, -20]", "[" + near + ", " + far + "]", "texture = \"" + names[i] + "\"");
  }
  const tool::check_result result = check_source(source);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    bool game_stops = false;
    try {
      read_texture_file(names[i], level_texture_side, level_texture_side);
    } catch (const fatal_error&) {
      game_stops = true;
    }
    bool check_stops = false;
    for (const tool::box_finding& finding : result.boxes) {
      check_stops |= finding.box == i + 1 && finding.fault == tool::box_fault::texture &&
                     finding.texture != tool::texture_trouble::wrong_size;
    }
    EXPECT_EQ(check_stops, game_stops) << findings(result);
  }
}

// A level file keeps no source lines; given the description it was built from, check names
// each box with its line, and says when the description no longer builds the level.
TEST(Check, NamesBoxesWithTheirSourceLines) {
  testing::temp_dir dir;
  write_file("level.toml", course_with(box_at("[-30, -20]", "[100, 110]") +
                                       box_at("[20, 30]", "[20, 30]", "color = [2, 0, 0]")));
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto result = run_tool({"check", "level.lvl", "--source", "level.toml"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out,
            "level.lvl: 2 records; course height -30 to 30, x -20 to 20, far end at distance 300\n"
            "level.lvl: won at speed 2: the most forgiving flight keeps at least 14.6 units from "
            "every bound, tightest at distance 44; it presses space 3 times: holding space in "
            "ticks 13, 23-60, 78-134 (151 ticks in all)\n"
            "level.lvl: forgiveness at speed 2: no stretch asks for timing within 25 ms; the "
            "flight presses space 3 times, and all 6 presses and releases must hold at once: "
            "each alone may come up to 100 ms early or late, and when every one slips at random "
            "(standard deviation 25 ms, 1,000 flights) 99.1% of flights win; by sight, a player "
            "wins 100% of flights reacting 150 ms late, 100% at 200 ms and 100% at 250 ms; "
            "nothing stands out to make gentler\n"
            "level.lvl: the way past box 2 (level.toml:10) (distance 22) is out of the picture, "
            "above or below it, until 10 ticks before it\n"
            "level.lvl: slipped flights that crash at speed 2: 0.9% (clearance 14.6 units, "
            "shortest warning 10 ticks, the way past box 2 (level.toml:10) at distance 22)\n"
            "level.lvl: warning: box 2 (level.toml:10) is out of every flight's reach at speed 2: "
            "no flight comes to its height 20 to 30 while at its distance 20 to 30\n"
            "level.lvl: warning: box 2 (level.toml:10) has colour components outside 0 to 1 (from "
            "0 to 2); the game clamps them, so 2 shows as 1: for 0-255 values write \"#rrggbb\" or "
            "divide by 255\n");

  write_file("other.toml", course_with(box_at("[-30, -20]", "[100, 111]")));
  const auto other = run_tool({"check", "level.lvl", "--source", "other.toml"});
  EXPECT_EQ(other.status, 3);
  EXPECT_EQ(
      other.out,
      "level.lvl: 2 records; course height -30 to 30, x -20 to 20, far end at distance 300\n"
      "level.lvl: won at speed 2: the most forgiving flight keeps at least 14.6 units from every "
      "bound, tightest at distance 44; it presses space 3 times: holding space in ticks 13, "
      "23-60, 78-134 (151 ticks in all)\n"
      "level.lvl: forgiveness at speed 2: no stretch asks for timing within 25 ms; the flight "
      "presses space 3 times, and all 6 presses and releases must hold at once: each alone may "
      "come up to 100 ms early or late, and when every one slips at random (standard deviation "
      "25 ms, 1,000 flights) 99.1% of flights win; by sight, a player wins 100% of flights "
      "reacting 150 ms late, 100% at 200 ms and 100% at 250 ms; nothing stands out to make "
      "gentler\n"
      "level.lvl: the way past box 2 (distance 22) is out of the picture, above or below it, until "
      "10 ticks before it\n"
      "level.lvl: slipped flights that crash at speed 2: 0.9% (clearance 14.6 units, shortest "
      "warning 10 ticks, the way past box 2 at distance 22)\n"
      "level.lvl: warning: box 2 is out of every flight's reach at speed 2: no flight comes to its "
      "height 20 to 30 while at its distance 20 to 30\n"
      "level.lvl: warning: box 2 has colour components outside 0 to 1 (from 0 to 2); the game "
      "clamps them, so 2 shows as 1: for 0-255 values write \"#rrggbb\" or divide by 255\n"
      "level.lvl: warning: other.toml does not build level.lvl (build it again?); boxes are named "
      "without their lines\n");
}

// The flight search's work grows with its ticks and the heights it holds, not with the boxes:
// a thousand boxes at a crawl are examined in bounded time, and a search too large for its
// memory gives up saying so.
TEST(Check, ItsSearchIsBounded) {
  testing::temp_dir dir;
  std::string many = "[course]\nx = [-20, 20]\nheight = [-5, 5]\ndistance = [0, 300]\n";
  for (int i = 0; i < 1000; ++i) {
    const double near = 5 + i * 0.25;
    many += "[[box]]\nx = [-20, 20]\nheight = [4, 5]\ndistance = [" + std::to_string(near) + ", " +
            std::to_string(near + 10) + "]\ncolor = \"#ff0000\"\n";
  }
  const testing::hang_guard guard(120);
  const tool::check_result slow = check_source(many, 0.02F);
  EXPECT_EQ(slow.outcome, tool::verdict::won) << findings(slow);

  const tool::check_result huge = check_source(course_with(""), 0.002F);
  EXPECT_EQ(huge.outcome, tool::verdict::unknown);
  EXPECT_EQ(
      huge.gave_up,
      "every flight over 149905 ticks takes 713 MiB to examine, more than the 256 MiB it may use");
  EXPECT_FALSE(huge.plan);
  EXPECT_FALSE(huge.not_won);
}

// A course 20,000 units tall and 1 long has 180 million states of height and vertical speed:
// check examines it within a gigabyte of address space (it took 5.8 GB), keeping no per-state
// table that large and one search at a time.
TEST(Check, ATallCourseStaysWithinItsMemoryBound) {
  if (!testing::limits_address_space) GTEST_SKIP() << "an address-sanitized build";
  testing::temp_dir dir;
  write_file("tall.toml", "[course]\nx = [-20, 20]\nheight = [-9999, 9999]\ndistance = [0, 1]\n");
  ASSERT_EQ(run_tool({"build", "tall.toml", "-o", "tall.lvl"}).status, 0);
  const auto result = run_tool({"check", "tall.lvl", "--plan"},
                               {.input = "/dev/null", .prefix = "ulimit -v 1048576; "});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "win 1\nclearance 9999\n");
}

// A level of one-byte records (header bytes with neither bit) is held in about a byte a record:
// check, dump, render and play each take it within the stated bound of twice the file's size plus
// 64 MiB of address space (a whole record each took 660 times the file). check words each run of
// them once; dump's description, 37 times the file, is written a piece at a time.
TEST(Tool, HoldsALevelOfOneByteRecordsWithinAMultipleOfItsFile) {
  if (!testing::limits_address_space) GTEST_SKIP() << "an address-sanitized build";
  testing::temp_dir dir;
  constexpr std::size_t records = std::size_t{2} << 20U;
  std::string bytes = header_only(course);
  const std::size_t head = bytes.size();
  for (std::size_t i = 0; i < records; ++i) bytes.push_back(static_cast<char>(i % QUAD_TXTR));
  write_file("ones.lvl", bytes);
  const std::size_t limit_kib = (2 * bytes.size() + (std::size_t{64} << 20U)) >> 10U;
  const testing::tool_setup bounded{.input = "/dev/null",
                                    .prefix = "ulimit -v " + std::to_string(limit_kib) + "; "};

  const auto checked = run_tool({"check", "ones.lvl"}, bounded);
  EXPECT_EQ(checked.status, 3) << checked.err;
  EXPECT_NE(checked.out.find("ones.lvl: warning: box 1 to box 2097152 (2097152 records) hold no "
                             "box: their header bytes have neither the colour bit 0x80 nor the "
                             "texture bit 0x40"),
            std::string::npos)
      << checked.out.substr(0, 2000);

  const auto dumped = run_tool({"dump", "ones.lvl", "-o", "ones.toml"}, bounded);
  EXPECT_EQ(dumped.status, 0) << dumped.err;
  std::ifstream description("ones.toml", std::ios::binary | std::ios::ate);
  const std::string last = "\n[[box]]  # box 2097152\nheader = 0x3F\n";
  ASSERT_GE(description.tellg(), static_cast<std::streamoff>(last.size()));
  description.seekg(-static_cast<std::streamoff>(last.size()), std::ios::end);
  std::string tail(last.size(), '\0');
  description.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  EXPECT_EQ(tail, last);

  const auto rendered = run_tool({"render", "ones.lvl", "-o", "ones.png"}, bounded);
  EXPECT_EQ(rendered.status, 0) << rendered.err;
  EXPECT_TRUE(std::filesystem::exists("ones.png"));

  // play copies the level before it starts the game, which this build tree has none of.
  const auto played =
      run_tool({"play", "ones.lvl"},
               {.input = "/dev/null",
                .prefix = bounded.prefix +
                          "DISPLAY= HOME=$PWD XDG_DATA_HOME=$PWD/data XDG_STATE_HOME=$PWD/state "});
  EXPECT_EQ(played.err.find("out of memory"), std::string::npos) << played.err;
  std::size_t copies = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("data")) {
    if (entry.path().filename() != "ones.lvl") continue;
    ++copies;
    EXPECT_EQ(read_file(entry.path().string()).substr(head, 3), std::string("\0\1\2", 3));
    EXPECT_EQ(entry.file_size(), bytes.size());
  }
  EXPECT_EQ(copies, 1U) << played.err;
}

// 100,000 boxes along a course 552 million units long: every box met in tens of thousands of
// ticks. check counts the steps that would take before it starts and gives up at once, saying
// so, rather than run for minutes.
TEST(Check, AHugeCourseIsGivenUpBeforeItsStepsAreTaken) {
  testing::temp_dir dir;
  std::string source = "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, 552000000]\n";
  for (int i = 0; i < 100000; ++i) {
    source += "[[box]]\nheight = [29, 30]\nx = [-20, 20]\ndistance = [" + std::to_string(i) +
              ", 552000000]\ncolor = \"#ff0000\"\n";
  }
  const testing::hang_guard guard(120);
  const tool::check_result result = check_source(source);
  EXPECT_EQ(result.outcome, tool::verdict::unknown);
  EXPECT_EQ(result.gave_up,
            "every flight over 49995 ticks among 100000 boxes takes 4849 million steps to examine, "
            "more than the 2000 million it may take");
}

TEST(Check, ASoundLevelHasNoWarningsAndAWinningFlight) {
  testing::temp_dir dir;
  std::filesystem::create_directory("tex");
  write_file("tex/flat.rgb", std::string(196608, 'x'));
  write_file("level.toml",
             course_with(box_at("[-30, -10]", "[100, 110]", "texture = \"flat.rgb\"") +
                         box_at("[12, 30]", "[60, 80]")));
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto result = run_tool({"check", "level.lvl", "--textures", "tex"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out,
            "level.lvl: 2 records; course height -30 to 30, x -20 to 20, far end at distance 300\n"
            "level.lvl: textured boxes: 1\n"
            "level.lvl: won at speed 2: the most forgiving flight keeps at least 14 units from "
            "every bound, tightest at distance 78; it presses space 6 times: holding space in "
            "ticks 10, 19, 27-50, 63, 76, 88-139 (151 ticks in all)\n"
            "level.lvl: forgiveness at speed 2: no stretch asks for timing within 25 ms; the "
            "flight presses space 6 times, and all 12 presses and releases must hold at once: "
            "each alone may come up to 125 ms early or late, and when every one slips at random "
            "(standard deviation 25 ms, 1,000 flights) 100% of flights win; by sight, a player "
            "wins 100% of flights reacting 150 ms late, 100% at 200 ms and 95.5% at 250 ms; "
            "nothing stands out to make gentler\n"
            "level.lvl: slipped flights that crash at speed 2: 0% (clearance 14 units, shortest "
            "warning 30 ticks, the way past box 2 at distance 62)\n"
            "level.lvl: no warnings\n");
  EXPECT_EQ(result.err, "");

  // At half the speed a box 10 units up and 30 ahead is in reach; at speed 2 it is not.
  const std::string near_box = course_with(box_at("[10, 20]", "[30, 40]"));
  EXPECT_EQ(findings(check_source(near_box)), "box 1: never reached\nwon\n");
  EXPECT_EQ(findings(check_source(near_box, 1.0F)), "won\n");
}

// Every flight starts with a vertical speed of 0. Here a box just above the start stops a climb
// in tick 1 and the floor just below it stops a fall in tick 2: only waiting one tick and then
// climbing gets through, and the game wins that way.
TEST(Check, ALevelWonOnlyByWaitingOneTickIsWinnable) {
  testing::temp_dir dir;
  const tool::check_result result =
      check_source("[course]\nx = [-20, 20]\nheight = [-0.15, 10]\ndistance = [0, 5]\n" +
                   box_at("[0.25, 10]", "[1, 3]"));
  ASSERT_EQ(result.outcome, tool::verdict::won) << findings(result);
  const tool::winning_plan& plan = *result.plan;
  ASSERT_EQ(plan.held.size(), 1U);
  EXPECT_EQ(plan.held[0].first, 2U);
  EXPECT_EQ(plan.held[0].last, 2U);
  EXPECT_EQ(plan.win_tick, 3U);
  EXPECT_NEAR(plan.clearance, 0.15, 1e-6);
  EXPECT_EQ(plan.tightest, 2.0F);
}

// The plan is the safest flight: over a course short enough to fly every press sequence with the
// game's own step, no winning flight keeps further from every bound than the clearance check
// finds, and none that keeps as far presses space fewer times.
TEST(Check, ThePlanIsTheSafestFlightWithTheFewestPresses) {
  struct bounds {
    float low, high, near, far;
  };
  const bounds course_bounds{-6, 8, 0, 24};
  const std::vector<bounds> walls = {{-6, -1.5F, 5, 9}, {2.5F, 8, 5, 9}, {-6, 1, 15, 19}};
  std::string source = "[course]\nx = [-20, 20]\nheight = [-6, 8]\ndistance = [0, 24]\n";
  for (const bounds& wall : walls) {
    source += "[[box]]\nx = [-20, 20]\nheight = [" + std::to_string(wall.low) + ", " +
              std::to_string(wall.high) + "]\ndistance = [" + std::to_string(wall.near) + ", " +
              std::to_string(wall.far) + "]\ncolor = \"#ff0000\"\n";
  }
  double best = -1;
  std::size_t fewest = 0;
  constexpr int ticks = 13;  // 26 units at speed 2: past the far end
  for (unsigned pattern = 0; pattern < (1U << ticks); ++pattern) {
    flight_state state;
    double clear = 1e9;
    std::size_t presses = 0;
    bool won = false;
    for (int tick = 0; tick < ticks && !won; ++tick) {
      const bool held = ((pattern >> tick) & 1U) != 0;
      if (held && (tick == 0 || ((pattern >> (tick - 1)) & 1U) == 0)) ++presses;
      if (held) state = press_space(state);
      state = flight_step(state, held);
      clear = std::min({clear, static_cast<double>(state.height) - course_bounds.low,
                        static_cast<double>(course_bounds.high) - state.height});
      for (const bounds& wall : walls) {
        if (wall.near < state.distance && state.distance < wall.far) {
          clear = std::min(clear, std::max(static_cast<double>(wall.low) - state.height,
                                           static_cast<double>(state.height) - wall.high));
        }
      }
      won = state.distance > course_bounds.far;
    }
    if (!won) continue;
    if (clear > best + 1e-6 || (std::abs(clear - best) <= 1e-6 && presses < fewest)) {
      best = clear;
      fewest = presses;
    }
  }
  ASSERT_GT(best, 0.1);
  testing::temp_dir dir;
  const tool::check_result result = check_source(source);
  ASSERT_EQ(result.outcome, tool::verdict::won) << findings(result);
  EXPECT_NEAR(result.plan->clearance, best, 1e-4);
  EXPECT_EQ(result.plan->held.size(), fewest);
}

// A level won only by passing within a hair of a bound is recorded as grazing, not won; the
// author reads so once, as a warning, and --plan gives that flight with status 3.
TEST(Check, AFlightThatOnlyGrazesIsNotCalledAWin) {
  testing::temp_dir dir;
  const std::string source = "[course]\nx = [-20, 20]\nheight = [-0.05, 10]\ndistance = [0, 5]\n" +
                             box_at("[0.25, 10]", "[1, 3]");
  const tool::check_result found = check_source(source);
  EXPECT_EQ(found.outcome, tool::verdict::grazing);
  EXPECT_FALSE(tool::won(found));
  ASSERT_TRUE(found.plan);
  EXPECT_NEAR(found.plan->clearance, 0.05, 1e-6);

  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto result = run_tool({"check", "level.lvl"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out,
            "level.lvl: 1 records; course height -0.05 to 10, x -20 to 20, far end at distance 5\n"
            "level.lvl: forgiveness at speed 2: the longest tight stretch lasts 0 s, from "
            "distance 4 to 6: 2 presses and releases in a row there must each keep within 25 ms; "
            "the flight presses space 1 time, and all 2 presses and releases must hold at once: "
            "a press or release 25 ms early or late crashes, and when every one slips at random "
            "(standard deviation 25 ms, 1,000 flights) 39.8% of flights win; by sight, a player "
            "wins 0% of flights reacting 150 ms late, 0% at 200 ms and 0% at 250 ms; at 200 ms "
            "most of those that crash hit box 1 at distance 2; to make it gentler, widen the way "
            "past box 1 or move it further from the box before, so it comes into sight sooner; "
            "and widen the gaps or space the boxes further apart from distance 4 to 6\n"
            "level.lvl: the way past box 1 (distance 2) is out of the picture, above or below it, "
            "until 0 ticks before it\n"
            "level.lvl: slipped flights that crash at speed 2: 60.2% (clearance 0.05 units, "
            "shortest warning 0 ticks, the way past box 1 at distance 2)\n"
            "level.lvl: warning: won at speed 2 only by grazing a bound: the flight found comes "
            "within 0.05 units of one at distance 2: holding space in ticks 2 (3 ticks in all)\n");
  const auto plan = run_tool({"check", "level.lvl", "--plan"});
  EXPECT_EQ(plan.status, 3);
  EXPECT_EQ(plan.out, "win 3\nclearance 0.05\nhold 2 2\n");
  EXPECT_EQ(plan.err,
            "veltrask3d-level: level.lvl: the flight wins at speed 2 only by grazing a "
            "bound\n");
}

// What an author may mean but a player cannot see: a box drawn across part of the width blocks
// all of it, and a gap comes into sight late (here below the picture's lower edge, 22.5 degrees
// below the eye, until it is 18 units ahead). Check records both; either may be meant.
TEST(Check, FindsWhatAPlayerCannotSee) {
  const check_case cases[] = {
      {"a post",
       course_with("[[box]]\nx = [-5, 5]\nheight = [-30, 30]\ndistance = [100, 110]\n"
                   "color = \"#ff0000\"\n" +
                   box_at("[20, 30]", "[200, 210]")),
       "box 1: narrow x -5 to 5\nbox 2: never reached\nnot won: past 102, stopped by 1\n"},
      {"a ledge",
       course_with("[[box]]\nx = [10, 20]\nheight = [-30, -10]\ndistance = [100, 110]\n"
                   "color = \"#ff0000\"\n"),
       "box 1: narrow x 10 to 20\nwon\n"},
      {"a box across the whole width", course_with(box_at("[-30, -10]", "[100, 110]")), "won\n"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::temp_dir dir;
    EXPECT_EQ(findings(check_source(c.source)), c.found);
  }

  testing::temp_dir dir;
  const tool::check_result late = check_source(course_with(box_at("[-30, 10]", "[60, 110]") +
                                                           box_at("[-30, -4]", "[130, 140]") +
                                                           box_at("[4, 30]", "[130, 140]")));
  ASSERT_TRUE(late.plan) << findings(late);
  const std::optional<tool::sight> shortest = tool::shortest_warning(*late.plan);
  ASSERT_TRUE(shortest);
  EXPECT_EQ(shortest->box, 2U);
  EXPECT_EQ(shortest->distance, 132.0F);
  EXPECT_EQ(shortest->warning, 11U);
  EXPECT_EQ(shortest->hidden_by, 0U);  // out of the picture, not behind a box
}

// --plan gives the same winning flight in lines a script reads, to a file when asked; a level no
// flight wins gives no plan and status 3, so that a build making plans stops there.
TEST(Check, PlanGivesTheWinningFlightForScripts) {
  testing::temp_dir dir;
  write_file("level.toml", "[course]\nx = [-20, 20]\nheight = [-0.15, 10]\ndistance = [0, 5]\n" +
                               box_at("[0.25, 10]", "[1, 3]"));
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto printed = run_tool({"check", "level.lvl", "--plan"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "win 3\nclearance 0.15\nhold 2 2\n");
  const auto written = run_tool({"check", "level.lvl", "--plan", "-o", "level.plan"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(read_file("level.plan"), printed.out);

  write_file("wall.toml", course_with(box_at("[-30, 30]", "[100, 110]")));
  ASSERT_EQ(run_tool({"build", "wall.toml", "-o", "wall.lvl"}).status, 0);
  const auto none = run_tool({"check", "wall.lvl", "--plan", "-o", "wall.plan"});
  EXPECT_EQ(none.status, 3);
  EXPECT_EQ(none.err,
            "veltrask3d-level: wall.lvl: no flight wins at speed 2 ('check' without "
            "--plan tells why)\n");
  EXPECT_FALSE(std::filesystem::exists("wall.plan"));
}

// Pixels of one colour in the picture, by row and column.
struct colour_area {
  int count = 0;
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  void add(int x, int y) {
    ++count;
    left = std::min(left, x);
    right = std::max(right, x);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
  }
};

// The side view is above the top view; each box's pixels fall into one area in each.
std::pair<colour_area, colour_area> areas_of(const unsigned char* pixels, int width, int height,
                                             const unsigned char (&rgb)[3]) {
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
      if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) found.emplace_back(x, y);
    }
  }
  // Split at the widest gap between rows.
  int split = 0;
  int widest = 0;
  for (std::size_t i = 1; i < found.size(); ++i) {
    if (found[i].second - found[i - 1].second > widest) {
      widest = found[i].second - found[i - 1].second;
      split = found[i].second;
    }
  }
  std::pair<colour_area, colour_area> areas;
  for (const auto& [x, y] : found) (y < split ? areas.first : areas.second).add(x, y);
  return areas;
}

TEST(Render, DrawsEveryBoxInItsColourWhereItBelongs) {
  testing::temp_dir dir;
  std::string flat;
  for (int i = 0; i < 256 * 256; ++i) flat += std::string{'\x0a', '\xc8', '\x1e'};
  write_file("flat.rgb", flat);  // mean colour (10, 200, 30)
  write_file("level.toml",
             "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, 100]\n"
             "color = \"#202020\"\n" +
                 std::string("[[box]]\nx = [-20, 0]\nheight = [-30, -10]\ndistance = [20, 30]\n"
                             "color = \"#ff0000\"\n") +
                 "[[box]]\nx = [0, 20]\nheight = [10, 30]\ndistance = [60, 80]\n"
                 "color = \"#0000ff\"\n" +
                 "[[box]]\nx = [-20, 20]\nheight = [-5, 5]\ndistance = [40, 50]\n"
                 "texture = \"flat.rgb\"\n");
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto result = run_tool({"render", "level.lvl", "-o", "level.png"});
  ASSERT_EQ(result.status, 0) << result.err;

  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* pixels = stbi_load("level.png", &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  const unsigned char red_rgb[3] = {255, 0, 0};
  const unsigned char blue_rgb[3] = {0, 0, 255};
  const unsigned char green_rgb[3] = {10, 200, 30};
  const auto [red_side, red_top] = areas_of(pixels, width, height, red_rgb);
  const auto [blue_side, blue_top] = areas_of(pixels, width, height, blue_rgb);
  const auto [green_side, green_top] = areas_of(pixels, width, height, green_rgb);
  stbi_image_free(pixels);

  for (const colour_area* area :
       {&red_side, &red_top, &blue_side, &blue_top, &green_side, &green_top}) {
    ASSERT_GT(area->count, 50);
    // A filled rectangle, nothing else in that colour.
    EXPECT_EQ(area->count, (area->right - area->left + 1) * (area->bottom - area->top + 1));
  }
  // Along the distance: red, then the textured box, then blue; blue twice as long as red.
  EXPECT_LT(red_side.right, green_side.left);
  EXPECT_LT(green_side.right, blue_side.left);
  EXPECT_NEAR(blue_side.right - blue_side.left, 2 * (red_side.right - red_side.left), 2);
  EXPECT_EQ(red_side.left, red_top.left);
  EXPECT_EQ(blue_side.right, blue_top.right);
  // Side view: red low, blue high, the textured box between. Top view: red left, blue right.
  EXPECT_GT(red_side.top, green_side.bottom);
  EXPECT_GT(green_side.top, blue_side.bottom);
  EXPECT_LT(red_top.bottom, blue_top.top);
  EXPECT_NEAR(green_top.bottom - green_top.top,
              red_top.bottom - red_top.top + blue_top.bottom - blue_top.top, 2);
}

// Bounds that are NaN or far beyond the picture draw nothing there and convert to no undefined
// integer (the sanitizer build checks the conversions).
TEST(Render, DrawsACourseWithBoundsBeyondNumbers) {
  box_body odd = course;
  odd.min_y = from_bits(0x7FC00000U);
  odd.max_z = from_bits(0x7FC00000U);
  odd.min_x = -std::numeric_limits<float>::infinity();
  box_body far = course;
  far.min_z = 1e30F;
  far.max_z = 1.0000001e30F;
  for (const box_body& bounds : {odd, far}) {
    testing::temp_dir dir;
    write_file("odd.lvl", header_only(bounds));
    const auto result = run_tool({"render", "odd.lvl", "-o", "odd.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file("odd.png").substr(0, 4), "\x89PNG");
  }
}

// With --flight the side view shows a winning flight, magenta where space is held; a level no
// flight wins is drawn without one, and says so.
TEST(Render, DrawsAWinningFlight) {
  testing::temp_dir dir;
  write_file("level.toml", course_with(box_at("[-30, -10]", "[100, 130]")));
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", "level.lvl"}).status, 0);
  const auto drawn = run_tool({"render", "level.lvl", "-o", "level.png", "--flight"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  EXPECT_EQ(drawn.err, "");
  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* pixels = stbi_load("level.png", &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  // Pixels of a colour above and below the middle: the side view, and the top view.
  const auto count = [&](const unsigned char(&rgb)[3]) {
    std::pair<int, int> upper_lower{0, 0};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
        if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) {
          ++(y < height / 2 ? upper_lower.first : upper_lower.second);
        }
      }
    }
    return upper_lower;
  };
  const unsigned char held[3] = {255, 60, 220};
  const unsigned char path[3] = {255, 255, 255};
  const auto held_pixels = count(held);
  const auto path_pixels = count(path);
  stbi_image_free(pixels);
  EXPECT_GT(held_pixels.first, 20);  // the holds and their tick numbers
  EXPECT_EQ(held_pixels.second, 0);
  EXPECT_GT(path_pixels.first, 100);
  EXPECT_EQ(path_pixels.second, 0);

  write_file("wall.toml", course_with(box_at("[-30, 30]", "[100, 130]")));
  ASSERT_EQ(run_tool({"build", "wall.toml", "-o", "wall.lvl"}).status, 0);
  const auto none = run_tool({"render", "wall.lvl", "-o", "wall.png", "--flight", "--speed", "3"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.err,
            "veltrask3d-level: wall.lvl: no flight wins at speed 3 ('check' tells why); "
            "drawn without one\n");
}

// The title is broken at spaces into lines that fit the picture, every character kept, each line
// as full as the next line's first word allows; a word too wide alone is broken where the room
// ends. A title that fits is one line, as it is.
TEST(Render, BreaksItsTitleIntoLinesThatFit) {
  const std::string flight_title =
      "a_rather_long_level_file_name_for_a_title.lvl   safest flight at speed 2: 6.8 from every "
      "bound; space held in magenta from the ticks shown";
  const struct {
    std::string title;
    int room;
  } cases[] = {
      {"gates.lvl", 1100},           {"", 1100}, {flight_title, 1100}, {flight_title, 300},
      {std::string(150, 'w'), 1100},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> lines = tool::title_lines(c.title, c.room);
    ASSERT_FALSE(lines.empty());
    if (tool::text_width(c.title) <= c.room) {
      EXPECT_EQ(lines, std::vector<std::string>{c.title});
      continue;
    }
    EXPECT_GT(lines.size(), 1U) << c.title;
    std::string kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(tool::text_width(lines[i]), c.room) << lines[i];
      EXPECT_TRUE(lines[i].front() != ' ' && lines[i].back() != ' ') << lines[i];
      if (i + 1 < lines.size()) {
        const std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
        EXPECT_GT(tool::text_width(lines[i] + " " + next_word), c.room) << lines[i];
      }
      kept += lines[i];
    }
    std::string letters = c.title;
    std::erase(letters, ' ');
    std::erase(kept, ' ');
    EXPECT_EQ(kept, letters);
  }
}

// With --flight, the title of a long file name fits the picture, and each hold's tick number is
// written clear of the path: no pixel of the path lies next to a pixel of a number.
TEST(Render, KeepsTheTitleInsideAndTheTickNumbersOffThePath) {
  testing::temp_dir dir;
  // Gates high and low in turn: the flight climbs and falls, and holds space several times.
  std::string boxes;
  for (int gate = 0; gate < 6; ++gate) {
    const int near = 40 + gate * 40;
    std::string distance = "[";  // appended: GCC 12 warns falsely of "[" + string at -O2
    distance += std::to_string(near);
    distance += ", ";
    distance += std::to_string(near + 6);
    distance += "]";
    boxes += box_at(gate % 2 == 0 ? "[-30, -5]" : "[5, 30]", distance);
  }
  write_file("level.toml", course_with(boxes));
  const std::string name = "a_level_whose_file_name_is_long_enough_to_need_a_second_line.lvl";
  ASSERT_EQ(run_tool({"build", "level.toml", "-o", name}).status, 0);
  const auto drawn = run_tool({"render", name, "-o", "level.png", "--flight"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  int width = 0;
  int height = 0;
  int channels = 0;
  unsigned char* pixels = stbi_load("level.png", &width, &height, &channels, 3);
  ASSERT_NE(pixels, nullptr);
  const auto is = [&](int x, int y, const std::array<unsigned char, 3>& rgb) {
    const unsigned char* p = pixels + (static_cast<std::size_t>(y) * width + x) * 3;
    return p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2];
  };
  const std::array<unsigned char, 3> ink{225, 225, 225};
  const std::array<unsigned char, 3> panel{36, 36, 44};
  const std::array<unsigned char, 3> label{255, 170, 240};
  const std::array<unsigned char, 3> held{255, 60, 220};
  const std::array<unsigned char, 3> path{255, 255, 255};
  // The title: the rows above the side view's panel, in two lines, none reaching the edge.
  int panel_top = 0;
  while (panel_top < height && !is(width / 2, panel_top, panel)) ++panel_top;
  int rightmost = 0;
  int title_rows = 0;
  for (int y = 0; y < panel_top; ++y) {
    bool inked = false;
    for (int x = 0; x < width; ++x) {
      if (is(x, y, ink)) {
        rightmost = std::max(rightmost, x);
        inked = true;
      }
    }
    title_rows += inked ? 1 : 0;
  }
  EXPECT_LT(rightmost, width - 20);
  EXPECT_GE(title_rows, 3 * 10);  // the title's two lines and the side view's name, ten rows each
  int numbers = 0;
  int touching = 0;
  for (int y = panel_top; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!is(x, y, label)) continue;
      ++numbers;
      for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
          const int nx = x + dx;
          const int ny = y + dy;
          if (nx >= 0 && ny >= 0 && nx < width && ny < height &&
              (is(nx, ny, held) || is(nx, ny, path))) {
            ++touching;
          }
        }
      }
    }
  }
  stbi_image_free(pixels);
  EXPECT_GT(numbers, 40);  // several tick numbers are written
  EXPECT_EQ(touching, 0);
}

TEST(Render, ReportsAPictureItCannotWrite) {
  testing::temp_dir dir;
  write_file("level.lvl", header_only(course));
  const auto result = run_tool({"render", "level.lvl", "-o", "no/such/folder/level.png"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.err,
      "veltrask3d-level: no/such/folder/level.png: cannot write (No such file or directory)\n");
}

TEST(Texture, ScalesAPictureToTheGamesRawTexture) {
  testing::temp_dir dir;
  // 16 x 16 in four quarters: red, green / blue, white.
  std::vector<unsigned char> quarters;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const int quarter = (y < 8 ? 0 : 2) + (x < 8 ? 0 : 1);
      const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
      quarters.insert(quarters.end(), colours[quarter], colours[quarter] + 3);
    }
  }
  ASSERT_NE(stbi_write_png("quarters.png", 16, 16, 3, quarters.data(), 16 * 3), 0);
  ASSERT_NE(stbi_write_jpg("quarters.jpg", 16, 16, 3, quarters.data(), 95), 0);

  for (const std::string picture : {"quarters.png", "quarters.jpg"}) {
    SCOPED_TRACE(picture);
    const auto result = run_tool({"texture", picture, "-o", "quarters.rgb"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "veltrask3d-level: " + picture + ": scaled from 16 x 16 to 256 x 256\n");
    const std::string texels = read_file("quarters.rgb");
    ASSERT_EQ(texels.size(), 196608U);
    const auto texel = [&texels](int x, int y, int k) {
      return static_cast<unsigned char>(texels[(static_cast<std::size_t>(y) * 256 + x) * 3 + k]);
    };
    const int probes[4][2] = {{10, 10}, {245, 10}, {10, 245}, {245, 245}};  // first row first
    const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int q = 0; q < 4; ++q) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(texel(probes[q][0], probes[q][1], k), expected[q][k], 40) << q;
      }
    }
  }
}

// A picture of the texture's own size is taken as it is, without a word; one of unequal sides
// is said to be stretched.
TEST(Texture, SaysWhenItScalesAPicture) {
  testing::temp_dir dir;
  const std::vector<unsigned char> grey(320 * 256 * 3, 128);
  ASSERT_NE(stbi_write_png("exact.png", 256, 256, 3, grey.data(), 256 * 3), 0);
  ASSERT_NE(stbi_write_png("wide.png", 320, 200, 3, grey.data(), 320 * 3), 0);
  const auto exact = run_tool({"texture", "exact.png", "-o", "exact.rgb"});
  EXPECT_EQ(exact.status, 0);
  EXPECT_EQ(exact.err, "");
  const auto wide = run_tool({"texture", "wide.png", "-o", "wide.rgb"});
  EXPECT_EQ(wide.status, 0);
  EXPECT_EQ(wide.err,
            "veltrask3d-level: wide.png: scaled from 320 x 200 to 256 x 256 (stretched: its sides "
            "are not equal)\n");
}

TEST(Texture, RefusesWhatIsNoPicture) {
  testing::temp_dir dir;
  write_file("notes.png", "not a picture at all");
  const auto garbage = run_tool({"texture", "notes.png", "-o", "out.rgb"});
  EXPECT_EQ(garbage.status, 1);
  EXPECT_EQ(
      garbage.err,
      "veltrask3d-level: notes.png: not a picture this tool reads (PNG or JPEG): unknown image "
      "type\n");
  const auto missing = run_tool({"texture", "missing.png", "-o", "out.rgb"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "veltrask3d-level: missing.png: cannot open (No such file or directory)\n");
  EXPECT_FALSE(std::filesystem::exists("out.rgb"));
}

TEST(Scores, PrintsTheTableAsTheGameReadsIt) {
  testing::temp_dir dir;
  highscore_table table = new_highscore_table("alice", 1234);
  insert_highscore(table, "bob", 500);
  write_file("easy.hgh", serialize_highscore_table(table));
  const auto result = run_tool({"scores", "easy.hgh"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out,
            "easy.hgh: the ten best\n"
            " rank  name                  score\n"
            "    1  alice                 1234\n"
            "    2  bob                   500\n"
            "    3  Dravenkol             0\n"
            "    4  Dravenkol             0\n"
            "    5  Dravenkol             0\n"
            "    6  Dravenkol             0\n"
            "    7  Dravenkol             0\n"
            "    8  Dravenkol             0\n"
            "    9  Dravenkol             0\n"
            "   10  Dravenkol             0\n");
}

// Names of 19 bytes shown as \xNN, with scores of 10 digits and more: each rank whole on its line.
TEST(Scores, LongNamesAndScoresKeepOneRankALine) {
  testing::temp_dir dir;
  const std::string wide(19, '\xE9');  // 76 characters as shown
  highscore_table table = new_highscore_table(wide.c_str(), 3.0e38F);
  insert_highscore(table, wide.c_str(), 1234567936.0F);
  insert_highscore(table, "bob", 500);
  write_file("easy.hgh", serialize_highscore_table(table));
  const auto result = run_tool({"scores", "easy.hgh"});
  EXPECT_EQ(result.status, 0) << result.out;
  std::string shown;
  for (int i = 0; i < 19; ++i) shown += "\\xE9";
  char huge[64];
  std::snprintf(huge, sizeof huge, "%.0f", static_cast<double>(3.0e38F));
  // Ranks and scores keep their columns; a name wider than its column pushes its score out.
  std::string expected = "easy.hgh: the ten best\n rank  name                  score\n    1  " +
                         shown + "  " + huge + "\n    2  " + shown +
                         "  1234567936\n    3  bob                   500\n";
  for (int rank = 4; rank <= 10; ++rank) {
    expected += (rank < 10 ? "    " : "   ") + std::to_string(rank) + "  Dravenkol             0\n";
  }
  EXPECT_EQ(result.out, expected);
}

TEST(Scores, SaysWhenATableIsShortOrDamaged) {
  const std::string sound = serialize_highscore_table(new_highscore_table("alice", 1234));
  std::string trailing = sound;
  trailing.replace(10, 2, "xy");
  const auto with_score = [&sound](std::size_t entry, float score) {
    std::string bytes;
    put_float_le(bytes, score);
    return std::string(sound).replace(entry * 24 + 20, 4, bytes);
  };
  const std::string fraction = with_score(1, 0.5F);
  const std::string rising = with_score(3, 2000);
  const std::map<std::string, std::string> damaged = {
      {"the file is short: 96 of 240 bytes; the game reads the missing entries as empty names "
       "with score 0",
       sound.substr(0, 96)},
      {"the file is 264 bytes, more than the 240 of a table; the game reads only the first 240",
       sound + sound.substr(0, 24)},
      {"entry 1: bytes behind the name are not zero", trailing},
      {"entry 2: the score 0.5 is not a whole number", fraction},
      {"entry 4: a higher score than the entry above it", rising},
  };
  for (const auto& [message, bytes] : damaged) {
    SCOPED_TRACE(message);
    testing::temp_dir dir;
    write_file("table.hgh", bytes);
    const auto result = run_tool({"scores", "table.hgh"});
    EXPECT_EQ(result.status, 1);
    // The table as the game reads it, then what is wrong with it.
    const std::string shown =
        "table.hgh: the ten best\n rank  name                  score\n    1  alice                 "
        "1234\n";
    const std::string said = "table.hgh: damaged: " + message + "\n";
    EXPECT_EQ(result.out.substr(0, shown.size()), shown);
    ASSERT_GE(result.out.size(), said.size());
    EXPECT_EQ(result.out.substr(result.out.size() - said.size()), said);
  }
  testing::temp_dir dir;
  const auto missing = run_tool({"scores", "none.hgh"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "veltrask3d-level: none.hgh: cannot open (No such file or directory)\n");
}

// A shipped level's name stands for the level the tool finds beside its own binary folder (in the
// build, share/veltrask3d/levels is the built levels' folder), for every command that reads a
// level; a word that names no shipped level is a file where the tool runs.
TEST(LevelNames, AShippedLevelsNameIsThatLevel) {
  testing::temp_dir dir;
  const auto built = [](const std::string& name) {
    return testing::built_levels() + "/" + name + ".lvl";
  };
  const auto plan = [](const std::string& level) {
    const testing::tool_result result = run_tool({"check", level, "--plan"});
    EXPECT_EQ(result.status, 0) << level << ": " << result.err;
    return result.out;
  };
  EXPECT_EQ(plan("gates"), plan(built("gates")));
  EXPECT_NE(plan("gates"), plan(built("easy")));

  const auto body = [](const std::string& dump) { return dump.substr(dump.find('\n')); };
  EXPECT_EQ(body(run_tool({"dump", "hall"}).out), body(run_tool({"dump", built("hall")}).out));

  ASSERT_EQ(run_tool({"render", "quarry", "-o", "by_name.png"}).status, 0);
  ASSERT_EQ(run_tool({"render", built("quarry"), "-o", "by_path.png"}).status, 0);
  EXPECT_EQ(read_file("by_name.png"), read_file("by_path.png"));

  write_file("mine", read_file(built("gates")));
  EXPECT_EQ(plan("mine"), plan(built("gates")));
  write_file("easy", read_file(built("gates")));  // the shipped level comes first
  EXPECT_EQ(plan("easy"), plan(built("easy")));
  EXPECT_EQ(plan("./easy"), plan(built("gates")));

  const testing::tool_result missing = run_tool({"check", "nowhere"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "veltrask3d-level: no shipped level is called 'nowhere' (see 'veltrask3d-level "
            "levels'), nor is there a file of that name\n");
}

// The overview and every command's help are the help table's text: the overview names each
// command with its summary, and a command's help is its usage, then what it does, then its
// arguments and options.
TEST(CommandLine, HelpForTheProgramAndEveryCommand) {
  testing::temp_dir dir;
  const auto overview = run_tool({"--help"});
  EXPECT_EQ(overview.status, 0);
  EXPECT_EQ(overview.out, tool::overview_text());
  ASSERT_FALSE(tool::command_helps().empty());
  for (const tool::command_help& entry : tool::command_helps()) {
    const std::string command(entry.name);
    SCOPED_TRACE(command);
    const std::size_t line = overview.out.find("\n  " + command + " ");
    ASSERT_NE(line, std::string::npos);
    EXPECT_NE(overview.out.find(entry.summary, line), std::string::npos);
    const auto help = run_tool({command, "--help"});
    EXPECT_EQ(help.status, 0);
    const std::string head = "usage: veltrask3d-level " + std::string(entry.usage) + "\n" +
                             tool::details_text(entry) + "\n";
    EXPECT_EQ(help.out.substr(0, head.size()), head);
    EXPECT_NE(help.out.find("-h,--help"), std::string::npos);
  }
}

TEST(CommandLine, RefusesWhatItDoesNotUnderstand) {
  testing::temp_dir dir;
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"frobnicate"},
      {"build", "a.toml"},
      {"build"},
      {"dump", "a.lvl", "b.lvl"},
      {"check", "a.lvl", "--speed", "fast"},
      {"check", "a.lvl", "--speed"},
      {"scores", "a.hgh", "--colour"},
  };
  for (const auto& args : wrong) {
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(result.err.find("usage: veltrask3d-level"), std::string::npos) << result.err;
  }
}

// Before a search over many ticks, check says on standard error how long it may take at most;
// over a short course it says nothing there.
TEST(Check, SaysBeforehandHowLongALongSearchMayTake) {
  testing::temp_dir dir;
  write_file("long.toml", "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, 100000]\n");
  write_file("short.toml", "[course]\nx = [-20, 20]\nheight = [-30, 30]\ndistance = [0, 100]\n");
  ASSERT_EQ(run_tool({"build", "long.toml", "-o", "long.lvl"}).status, 0);
  ASSERT_EQ(run_tool({"build", "short.toml", "-o", "short.lvl"}).status, 0);
  const auto long_check =
      run_tool({"check", "long.lvl"}, {.input = "/dev/null", .prefix = "timeout 120 "});
  EXPECT_EQ(long_check.err,
            "veltrask3d-level: long.lvl: the search of every flight may take up to 28 s (at most "
            "5450 million steps); it gives up sooner on a course it cannot examine\n");
  EXPECT_EQ(run_tool({"check", "short.lvl"}).err, "");
}

// A level file that a valid description builds, for the tests of the tool's files.
void build_small_level(const std::string& path, const std::string& boxes = "") {
  write_file("small.toml", course_with(boxes));
  const auto built = run_tool({"build", "small.toml", "-o", path});
  ASSERT_EQ(built.status, 0) << built.err;
}

// An input that is not a regular file is refused at once, before a byte of it is read: a device
// that never ends (or a link to one) would otherwise be read until memory runs out.
TEST(ToolFiles, RefusesDevicesAndLinksToThemAsInputs) {
  testing::temp_dir dir;
  std::filesystem::create_symlink("/dev/zero", "zero.lvl");
  const std::vector<std::vector<std::string>> commands = {
      {"check", "/dev/zero"},
      {"dump", "/dev/zero"},
      {"render", "/dev/zero", "-o", "out.png"},
      {"check", "zero.lvl"},
      {"dump", "zero.lvl", "-o", "out.toml"},
      {"render", "zero.lvl", "-o", "out.png"},
  };
  // A bound on memory shows a read that never ends at once; an address-sanitized build reserves
  // more address space than any such bound, and has the time-out alone.
  const std::string bound = testing::limits_address_space ? "ulimit -v 1048576; " : "";
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    const auto result = run_tool(args, {.prefix = bound + "timeout 60 "});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veltrask3d-level: " + args[1] +
                              ": is a device, not a level file; give "
                              "its contents on standard input ('-') instead\n");
  }
  EXPECT_FALSE(std::filesystem::exists("out.png") || std::filesystem::exists("out.toml"));
}

// Outputs into a FIFO or a device are refused without opening them: a FIFO that another user
// holds open unread would hold the tool for good, or hand them the output. Standard output is
// the way to send it there.
TEST(ToolFiles, WritesToFifosAndDevicesOnlyAsStandardOutput) {
  testing::temp_dir dir;
  build_small_level("level.lvl");
  ASSERT_EQ(mkfifo("out.fifo", 0666), 0);
  // A reader holds the FIFO open and never reads, as a planted FIFO's maker would.
  const int holder = open("out.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  const std::vector<std::vector<std::string>> commands = {
      {"dump", "level.lvl", "-o", "out.fifo"},
      {"render", "level.lvl", "-o", "out.fifo"},
      {"build", "small.toml", "-o", "out.fifo"},
      {"dump", "level.lvl", "-o", "/dev/null"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0] + " -o " + args.back());
    const auto result = run_tool(args, {.prefix = "timeout 60 "});
    EXPECT_EQ(result.status, 1);
    const std::string type = args.back() == "/dev/null" ? "a device" : "a FIFO";
    EXPECT_EQ(result.err, "veltrask3d-level: " + args.back() + ": is " + type +
                              ", not a file the tool writes; to send the output there, give '-o "
                              "-' and redirect standard output\n");
  }
  char byte = 0;
  EXPECT_LE(read(holder, &byte, 1), 0) << "the FIFO's holder was handed output";
  close(holder);
  const auto piped = run_tool({"dump", "level.lvl", "-o", "-"});
  EXPECT_EQ(piped.status, 0);
  EXPECT_NE(piped.out.find("[course]"), std::string::npos);
}

// Every output replaces its name and never writes through a link there: a pack unpacked with
// tar makes the player the owner of the links it holds, so owning a link says nothing of who
// chose its target. The file behind it stays as it was, and the output is a file of its own.
TEST(ToolFiles, ReplacesALinkThatCameInADownload) {
  testing::temp_dir dir;
  build_small_level("level.lvl");
  ASSERT_EQ(run_tool({"render", "level.lvl", "-o", "picture.png"}).status, 0);
  std::filesystem::create_directories("pack/levels");
  const char* outputs[] = {"preview.png", "level.toml", "built.lvl", "stone.rgb"};
  for (const char* name : outputs) {
    std::filesystem::create_symlink("../../notes.txt", std::string("pack/levels/") + name);
  }
  ASSERT_EQ(std::system("tar cf pack.tar pack && rm -r pack && mkdir unpacked && "
                        "tar xf pack.tar -C unpacked"),
            0);
  write_file("notes.txt", "the player's notes");
  const std::string at = "unpacked/pack/levels/";
  const std::vector<std::string> commands[] = {
      {"render", "level.lvl", "-o", at + "preview.png"},
      {"dump", "level.lvl", "-o", at + "level.toml"},
      {"build", "small.toml", "-o", at + "built.lvl"},
      {"texture", "picture.png", "-o", at + "stone.rgb"},
  };
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    ASSERT_TRUE(std::filesystem::is_symlink(args.back()));
    const auto result = run_tool(args);
    EXPECT_EQ(result.status, 0) << result.err;
    // texture says only that it scaled the 1200 x 640 render; nothing is said of the link.
    EXPECT_EQ(result.err, args[0] == "texture" ? "veltrask3d-level: picture.png: scaled from 1200 "
                                                 "x 640 to 256 x 256 (stretched: its sides are "
                                                 "not equal)\n"
                                               : "");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(args.back())));
    EXPECT_EQ(read_file("notes.txt"), "the player's notes");
  }
}

// A link another user planted at an output is replaced like any other; a folder on the way that
// is another user's link is refused. The files behind them stay as they were.
TEST(ToolFiles, NeverWritesThroughAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "making a link another user owns needs root";
  testing::temp_dir dir;
  build_small_level("level.lvl");
  std::filesystem::create_directories("home/notes");
  write_file("home/notes.txt", "the player's notes");
  std::filesystem::create_directory("shared");
  const auto planted = [](const std::string& target, const std::string& link) {
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), 65534, 65534), 0);
  };
  planted("../home/notes.txt", "shared/one.png");
  planted("../home/notes.txt", "shared/one.toml");
  planted("../home/notes", "shared/sub");
  ASSERT_EQ(chown("shared", 65534, 65534), 0);
  ASSERT_EQ(chmod("shared", 0755), 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {{"render", "level.lvl", "-o", "shared/one.png"}, 0, ""},
      {{"dump", "level.lvl", "-o", "shared/one.toml"}, 0, ""},
      {{"dump", "level.lvl", "-o", "shared/sub/notes.toml"},
       1,
       "veltrask3d-level: shared/sub/notes.toml: not written: shared/sub on its way is a link "
       "that another user made; the files it leads to were left as they were\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto result = run_tool(c.args);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status("shared/one.png")));
  EXPECT_EQ(read_file("home/notes.txt"), "the player's notes");
  EXPECT_TRUE(std::filesystem::is_empty("home/notes"));
}

// A replay must end: one that flies at a speed no flight can have, or for longer than an hour,
// is refused before a tick is flown, so that `replay --verify` answers at once; so is one whose
// level names no file, saying which.
TEST(Replay, RefusesAFlightThatCannotEnd) {
  testing::temp_dir dir;
  const auto flight = [](const char* speed, std::uint32_t ticks, const char* level = "") {
    replay_record r;
    r.level = level;
    if (*level != '\0') r.level_hash = 1;
    r.speed = speed;
    r.name = "ann";
    r.runs = {ticks};
    r.ticks = ticks;
    return encode_replay(r);
  };
  const struct {
    std::string bytes;
    const char* reason;
  } cases[] = {
      // The tunnel flown backwards never crashes: 77 bytes, 2^32-1 ticks.
      {flight("-2", 0xFFFFFFFFU), "its speed '-2' is none a flight can be flown at"},
      {flight("0", 1000), "its speed '0' is none"},
      {flight("2", 144001), "more than the hour of flight (144000 ticks)"},
      // A level no file can be: named as it is, never as an empty name.
      {flight("2", 10, "/"), "the level it was flown on, '/', names no level file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    write_file("flight.replay", c.bytes);
    const auto result = run_tool({"replay", "--verify", "flight.replay"},
                                 {.prefix = "DISPLAY= HOME=$PWD timeout 20 "});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.reason), std::string::npos) << result.err;
  }
}

// Names from a level or a file name reach the terminal escaped as `scores` escapes a table's
// names, never as the escape sequences they hold.
TEST(ToolFiles, CheckPrintsNamesEscaped) {
  testing::temp_dir dir;
  build_small_level("red\x1b[31m.lvl",
                    box_at("[-30, -20]", "[100, 110]", "texture = \"\\u001b[31mx\\\\\""));
  const auto result = run_tool({"check", "red\x1b[31m.lvl"});
  EXPECT_EQ(result.status, 3);
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("red\\x1B[31m.lvl: warning: box 1: texture \"\\x1B[31mx\\x5C\" is "
                            "missing (looked for ./\\x1B[31mx\\x5C)"),
            std::string::npos)
      << result.out;
  const auto missing = run_tool({"dump", "no\x1b]2;owned\x07.lvl"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err,
            "veltrask3d-level: no\\x1B]2;owned\\x07.lvl: Error reading file. (No such file or "
            "directory)\n");
}

// `texture` reads a picture's size from its header and refuses one of more pixels than it
// decodes (4096 x 4096), before decoding a byte: an 8192 x 8192 PNG took a gigabyte.
TEST(Texture, RefusesTooManyPixelsFromTheHeader) {
  testing::temp_dir dir;
  const auto header = [](std::uint32_t width, std::uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    const auto be32 = [&png](std::uint32_t value) {
      for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>(value >> shift);
    };
    be32(13);
    png += "IHDR";
    be32(width);
    be32(height);
    png += std::string("\x08\x02\x00\x00\x00", 5);
    be32(0);  // the checksum, which the header's reading does not need
    return png;
  };
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8192, 8192}, {5000, 4000}};
  for (const auto& [width, height] : sizes) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    SCOPED_TRACE(size);
    write_file("big.png", header(width, height));
    const auto result = run_tool({"texture", "big.png", "-o", "out.rgb"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "veltrask3d-level: big.png: the picture is " + size +
                              " pixels; the tool decodes at most 16,777,216 pixels (4096 x "
                              "4096) for a 256 x 256 texture: scale it down first\n");
    EXPECT_FALSE(std::filesystem::exists("out.rgb"));
  }
}

}  // namespace
}  // namespace veltrask
