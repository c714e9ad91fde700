// The level-file reader: what each part of a file becomes in `level` and the box list, and the
// message every broken file ends with.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "format/byte_order.h"
#include "core/error.h"
#include "fake_texture.h"
#include "level_files.h"
#include "format/level_format.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "temp_dir.h"
#include "core/texture.h"

namespace veltrask {
namespace {

// 196608 bytes, the length the texture tests below expect from read_texture_file for a 256 by 256
// picture.
constexpr std::size_t texture_bytes = 256 * 256 * 3;
const char* const level_path = "test.lvl";

// Reads `bytes` as the level file, as start-up does in level-file mode.
void load_bytes(const std::string& bytes) {
  // The path is relative, so callers create their temp_dir before calling this.
  testing::write_file(level_path, bytes);
  random_level = 0;
  level_file_name = level_path;
  loadlevel();
}

// The message `loadlevel` ends with, or "" when it loads.
std::string load_error() {
  // Unlike load_bytes, this writes no file: the caller puts test.lvl in place, or leaves it out to
  // get the error for a missing one. Exceptions of types other than fatal_error pass through and
  // fail the test.
  try {
    random_level = 0;
    level_file_name = level_path;
    loadlevel();
  } catch (const fatal_error& failure) {
    return failure.message;
  }
  return "";
}

// Walks the list from its head. The head is a zeroed box that stands for no record, so stored
// records start at index 1 and a file with two of them gives three entries. The pointers are
// borrowed: they hold only as long as the list keeps its boxes.
std::vector<const quad_container_t*> listed_boxes() {
  std::vector<const quad_container_t*> boxes;
  for (const quad_container_t* box = container_first.get(); box; box = box->next.get()) {
    boxes.push_back(box);
  }
  return boxes;
}

// Compares floats exactly, since a value read from a file must come back unchanged. Tests also
// pass list entries here, and then just the box part is compared: textured and texture need checks
// of their own.
void expect_same_box(const box_body& actual, const box_body& expected) {
  EXPECT_EQ(actual.min_x, expected.min_x);
  EXPECT_EQ(actual.max_x, expected.max_x);
  EXPECT_EQ(actual.min_y, expected.min_y);
  EXPECT_EQ(actual.max_y, expected.max_y);
  EXPECT_EQ(actual.min_z, expected.min_z);
  EXPECT_EQ(actual.max_z, expected.max_z);
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(actual.vertex[face][corner][k], expected.vertex[face][corner][k])
            << "vertex " << face << ' ' << corner << ' ' << k;
        EXPECT_EQ(actual.color[face][corner][k], expected.color[face][corner][k])
            << "color " << face << ' ' << corner << ' ' << k;
      }
    }
  }
}

void expect_all_zero(const quad_container_t& box) {
  expect_same_box(box, box_body{});
  EXPECT_EQ(box.textured, 0);
  EXPECT_EQ(box.texture, 0U);
}

// A well-formed level: course box, one coloured record, one textured record. Offsets of its parts:
//   0 signature, 4 start, 16 course faces, 592 course bounds,
//   616 record header, 617 its faces, 1193 its bounds,
//   1217 record header, 1218 its faces, 1794 its bounds, 1818 texture name, 1833 end.
std::string sample_level() {
  // A body is 150 floats, 600 bytes: 576 for the faces (6 faces, 4 corners, 6 floats) and 24 for
  // the bounds. So the course ends at 4 + 12 + 600 = 616, the coloured record at 616 + 1 + 600 =
  // 1217, and the textured one, with its 15-byte name, at 1217 + 616 = 1833.
  return level_bytes(
      testing::make_box(-50, 50, -40, 40, 0, 900, 0.5F, 0.5F, 0.5F),
      {colour_record(testing::make_box(-5, 5, -5, 5, 100, 110)),
       texture_record(testing::make_box(-5, 5, 0, 9, 200, 210), "wall.rgb")});
}

// The file is cut to `keep` first and the byte inverted afterwards, so `flipped_byte` has to be
// below `keep`.
struct broken_file {
  const char* name;
  bool present;         // false: no file at all
  std::size_t keep;     // bytes of the sample level kept
  int flipped_byte;     // a byte of the file inverted, or -1
  bool texture_exists;  // the sample's texture file is there
  std::string message;
};

// Defined ahead of the table because the rows copy this string while the file's globals are
// initialised in order.
const std::string not_a_level =
    std::string("Not a valid level file. Your install may be corrupted. Visit ") + web_address +
    " and contact me for more information.";

// Rows follow the file from front to back, and the message tells which part ran short: 591 bytes
// stop one short of the end of the course faces (read_rectangle), 592 complete them and leave no
// bounds (read_quad_info). A cut at 616 is absent because a file may end between records. At 1818
// the texture name has no bytes at all, so opening fails even though wall.rgb exists.
const broken_file broken_files[] = {
    {"Missing", false, 0, -1, true, "Error reading file."},
    {"Empty", true, 0, -1, true, not_a_level},
    {"ThreeBytes", true, 3, -1, true, not_a_level},
    {"WrongSignatureFirstByte", true, 1833, 0, true, not_a_level},
    {"WrongSignatureLastByte", true, 1833, 3, true, not_a_level},
    {"SignatureOnly", true, 4, -1, true, "Error reading file (read_vertex failed)"},
    {"CutInsideStart", true, 15, -1, true, "Error reading file (read_vertex failed)"},
    {"NoCourseBox", true, 16, -1, true, "Error reading file (read_rectangle failed)"},
    {"CutInsideCourseFaces", true, 16 + 300, -1, true,
     "Error reading file (read_rectangle failed)"},
    {"CutInsideCourseLastFace", true, 591, -1, true, "Error reading file (read_rectangle failed)"},
    {"CutBeforeCourseBounds", true, 592, -1, true, "Error reading file (read_quad_info failed)"},
    {"CutInsideCourseBounds", true, 615, -1, true, "Error reading file (read_quad_info failed)"},
    {"RecordHeaderOnly", true, 617, -1, true, "Error reading file (read_rectangle failed)"},
    {"CutInsideRecordFaces", true, 617 + 97, -1, true,
     "Error reading file (read_rectangle failed)"},
    {"CutInsideRecordBounds", true, 1193 + 23, -1, true,
     "Error reading file (read_quad_info failed)"},
    {"CutInsideTexturedRecordFaces", true, 1218 + 500, -1, true,
     "Error reading file (read_rectangle failed)"},
    {"CutInsideTexturedRecordBounds", true, 1794 + 4, -1, true,
     "Error reading file (read_quad_info failed)"},
    {"CutBeforeTextureName", true, 1818, -1, true, "Can't open texture file!\n"},
    {"MissingTextureFile", true, 1833, -1, false, "Can't open texture file!\n"},
};

void PrintTo(const broken_file& broken, std::ostream* out) {
  *out << broken.name;
}

class BrokenLevelFile : public ::testing::TestWithParam<broken_file> {};

TEST_P(BrokenLevelFile, EndsWithItsMessage) {
  const broken_file& broken = GetParam();
  // The Missing and MissingTextureFile rows depend on those files not being there, so each case
  // gets a directory of its own.
  testing::temp_dir dir;
  std::string bytes = sample_level();
  // The table's cut points are fixed offsets into this layout. If the sample changed size they
  // would land in other parts, so the test stops here.
  ASSERT_EQ(bytes.size(), 1833U);
  bytes.resize(broken.keep);
  // Inverting all eight bits guarantees a byte different from the original.
  if (broken.flipped_byte >= 0)
    bytes[broken.flipped_byte] = static_cast<char>(~bytes[broken.flipped_byte]);
  if (broken.present) testing::write_file(level_path, bytes);
  // Written at full size so that a row expecting the texture error can get it from the name or the
  // absent file, not from a short texture.
  if (broken.texture_exists) testing::write_file("wall.rgb", std::string(texture_bytes, '\x7f'));

  EXPECT_EQ(load_error(), broken.message);
}

INSTANTIATE_TEST_SUITE_P(LevelReader, BrokenLevelFile, ::testing::ValuesIn(broken_files),
                         [](const ::testing::TestParamInfo<broken_file>& info) {
                           // GoogleTest builds the test's name from this, so row names must be
                           // unique and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

TEST(LevelReader, WholeSampleLoads) {
  testing::temp_dir dir;
  testing::write_file("wall.rgb", std::string(texture_bytes, '\x7f'));
  load_bytes(sample_level());
  // The head plus the two records. This is the control for the broken rows: the same bytes uncut,
  // with the texture present, load.
  ASSERT_EQ(listed_boxes().size(), 3U);
  EXPECT_EQ(testing::textures_loaded, std::vector<std::string>{"wall.rgb"});
}

TEST(LevelReader, CourseOnlyGivesAnEmptyBoxList) {
  testing::temp_dir dir;
  const box_body course = testing::make_box(-50, 50, -40, 40, 0, 900);
  ::testing::internal::CaptureStdout();
  // These 616 bytes end exactly where a record header could follow, which is a normal end and not
  // an error.
  load_bytes(level_bytes(course, {}));
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_NE(out.find("[*] Level loaded.\n"), std::string::npos) << out;
  // Stops the test on a null pointer, because the next line dereferences it.
  ASSERT_TRUE(level);
  expect_same_box(*level, course);
  EXPECT_EQ(level->textured, 0);
  ASSERT_TRUE(container_first);
  expect_all_zero(*container_first);
  EXPECT_EQ(container_first->next, nullptr);
  EXPECT_TRUE(testing::textures_loaded.empty());
}

// Numbers the 150 floats of a box body in file order, 1 to 150, so that every field of the read
// box tells where in the body it came from. Written independently of the game's writer.
std::string numbered_body(float offset) {
  std::string body;
  // Whole numbers this small are exact in a float, and offsets 1000 apart keep the ranges of
  // different bodies from overlapping, so 2037 can only be float 37 of the body numbered from
  // 2000.
  for (int n = 1; n <= 150; ++n) put_float_le(body, offset + static_cast<float>(n));
  return body;
}

void expect_numbered(const box_body& box, float offset) {
  for (int face = 0; face < 6; ++face) {
    for (int corner = 0; corner < 4; ++corner) {
      // Each corner takes six floats, position then colour. Face 1, corner 2 is corner 6 of the
      // box, so it starts at 1 + 6 * 6 = 37: position 37 to 39, colour 40 to 42.
      const int first = 1 + (face * 4 + corner) * 6;
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(box.vertex[face][corner][k], offset + static_cast<float>(first + k))
            << "vertex " << face << ' ' << corner << ' ' << k;
        EXPECT_EQ(box.color[face][corner][k], offset + static_cast<float>(first + 3 + k))
            << "color " << face << ' ' << corner << ' ' << k;
      }
    }
  }
  // The 24 corners use up floats 1 to 144; the bounds follow as a min and max pair for each axis.
  EXPECT_EQ(box.min_x, offset + 145);
  EXPECT_EQ(box.max_x, offset + 146);
  EXPECT_EQ(box.min_y, offset + 147);
  EXPECT_EQ(box.max_y, offset + 148);
  EXPECT_EQ(box.min_z, offset + 149);
  EXPECT_EQ(box.max_z, offset + 150);
}

TEST(LevelReader, EveryFloatLandsInItsFieldAndRecordsKeepFileOrder) {
  testing::temp_dir dir;
  std::string bytes;
  put_u32_le(bytes, level_signature_bits);
  for (const float s : {-1.5F, 2.25F, 7.0F}) put_float_le(bytes, s);
  bytes += numbered_body(0);
  for (const float offset : {1000.0F, 2000.0F, 3000.0F}) {
    bytes.push_back(static_cast<char>(QUAD_COLOR));
    bytes += numbered_body(offset);
  }
  load_bytes(bytes);

  ASSERT_TRUE(level);
  expect_numbered(*level, 0);
  const std::vector<const quad_container_t*> boxes = listed_boxes();
  ASSERT_EQ(boxes.size(), 4U);
  expect_all_zero(*boxes[0]);
  expect_numbered(*boxes[1], 1000);
  expect_numbered(*boxes[2], 2000);
  expect_numbered(*boxes[3], 3000);
  EXPECT_EQ(boxes[3]->textured, 0);

  // The start position: three floats x y z right after the signature.
  const level_record parsed = parse_level(bytes);
  ASSERT_TRUE(parsed.signature);
  // Binding to an array reference compiles only while `start` is an array of exactly three floats.
  const float(&start)[3] = parsed.start;
  EXPECT_EQ(start[0], -1.5F);
  EXPECT_EQ(start[1], 2.25F);
  EXPECT_EQ(start[2], 7.0F);
}

TEST(LevelReader, ColourAndTextureBitsReadTwoBodiesAndKeepTheSecondTextured) {
  testing::temp_dir dir;
  testing::write_file("tex.rgb", std::string(texture_bytes, '\x10'));
  // The two bodies differ in every bound and in colour, so keeping the wrong one, or a mixture,
  // shows.
  const box_body first = testing::make_box(-9, 9, -9, 9, 10, 20, 0, 1, 0);
  const box_body second = testing::make_box(-3, 3, 1, 4, 50, 60, 0, 0, 1);
  const box_body after = testing::make_box(-1, 1, -1, 1, 70, 80, 1, 1, 1);
  std::string bytes = level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900), {});
  // With both bits set the record holds two bodies, `first` and then `second`, followed by the
  // texture name. The reader has to consume `first` although it is not kept.
  put_box_record(bytes, testing::record_of(QUAD_COLOR | QUAD_TXTR, second, "tex.rgb", &first));
  put_box_record(bytes, testing::record_of(QUAD_COLOR, after, ""));
  load_bytes(bytes);

  const std::vector<const quad_container_t*> boxes = listed_boxes();
  ASSERT_EQ(boxes.size(), 3U);
  expect_same_box(*boxes[1], second);
  EXPECT_EQ(boxes[1]->textured, 1);
  EXPECT_EQ(boxes[1]->texture, 1U);
  EXPECT_EQ(testing::textures_loaded, std::vector<std::string>{"tex.rgb"});
  // The record after it starts right behind the texture name.
  expect_same_box(*boxes[2], after);
  EXPECT_EQ(boxes[2]->textured, 0);
}

TEST(LevelReader, HeaderBitsOtherThanColourAndTextureAreIgnored) {
  testing::temp_dir dir;
  const box_body a = testing::make_box(-2, 2, -2, 2, 10, 20, 1, 0, 0);
  const box_body b = testing::make_box(-4, 4, -4, 4, 30, 40, 0, 1, 0);
  std::string bytes = level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900), {});
  put_box_record(bytes, testing::record_of(0x01, a, ""));  // neither bit: no data follows
  // 0x9F is the colour bit 0x80 plus the five lowest bits. The 0x3F below sets all the bits under
  // the two that count.
  put_box_record(bytes, testing::record_of(0x9F, a, ""));  // one coloured body, as 0x80
  put_box_record(bytes, testing::record_of(0x3F, a, ""));  // neither bit again
  put_box_record(bytes, testing::record_of(QUAD_COLOR, b, ""));
  load_bytes(bytes);

  // A record with neither bit neither draws nor collides: it is not stored.
  const std::vector<const quad_container_t*> boxes = listed_boxes();
  // Four records were written and two stored, plus the head. Had the reader taken a body after a
  // header with neither bit, the following records would be misread.
  ASSERT_EQ(boxes.size(), 3U);
  expect_same_box(*boxes[1], a);
  EXPECT_EQ(boxes[1]->textured, 0);
  expect_same_box(*boxes[2], b);
  EXPECT_TRUE(testing::textures_loaded.empty());
}

TEST(LevelReader, FifteenByteTextureNameWithoutNulIsUsedWhole) {
  testing::temp_dir dir;
  const std::string name = "abcdefghijk.rgb";
  ASSERT_EQ(name.size(), texture_name_size);
  testing::write_file(name, std::string(texture_bytes, '\x20'));
  const std::string bytes =
      level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900),
                           {texture_record(testing::make_box(-1, 1, -1, 1, 5, 6), name)});
  ASSERT_EQ(bytes.substr(bytes.size() - texture_name_size), name);  // no NUL in the field
  load_bytes(bytes);

  EXPECT_EQ(testing::textures_loaded, std::vector<std::string>{name});
}

TEST(LevelReader, FileEndingInsideTheTextureNameUsesWhatIsThere) {
  testing::temp_dir dir;
  // Only the shortened name exists as a file, so a successful load shows that the five bytes left
  // were used as the name.
  testing::write_file("tex.r", std::string(texture_bytes, '\x20'));
  const box_body box = testing::make_box(-1, 1, -1, 1, 5, 6);
  std::string bytes = level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900),
                                           {texture_record(box, "tex.rgb")});
  bytes.resize(bytes.size() - texture_name_size + 5);  // "tex.r"
  ::testing::internal::CaptureStdout();
  load_bytes(bytes);
  const std::string out = ::testing::internal::GetCapturedStdout();

  EXPECT_EQ(testing::textures_loaded, std::vector<std::string>{"tex.r"});
  const std::vector<const quad_container_t*> boxes = listed_boxes();
  ASSERT_EQ(boxes.size(), 2U);
  expect_same_box(*boxes[1], box);
  EXPECT_EQ(boxes[1]->textured, 1);
  EXPECT_NE(out.find("[*] Level loaded.\n"), std::string::npos) << out;
}

TEST(LevelReader, SignatureIsComparedBitForBit) {
  testing::temp_dir dir;
  const auto header_matches = [](std::uint32_t bits) {
    std::string bytes;
    put_u32_le(bytes, bits);
    return parse_level(bytes).signature ? 1 : 0;
  };

  // The number is spelled out instead of using level_signature_bits, so a change to that constant
  // fails here.
  EXPECT_EQ(header_matches(0x3EDAF640U), 1);
  // The floats next to it are as near as floats get, and still not the signature.
  const float signature = std::bit_cast<float>(0x3EDAF640U);
  // One float step up or down changes the bits by one, to 0x3EDAF641 and 0x3EDAF63F. A comparison
  // with a tolerance would accept both.
  EXPECT_EQ(header_matches(std::bit_cast<std::uint32_t>(std::nextafter(signature, 1.0F))), 0);
  EXPECT_EQ(header_matches(std::bit_cast<std::uint32_t>(std::nextafter(signature, 0.0F))), 0);
  for (unsigned bit = 0; bit < 32; ++bit) {
    EXPECT_EQ(header_matches(0x3EDAF640U ^ (1U << bit)), 0) << "bit " << bit;
  }
}

TEST(TextureFile, ReadsWhatTheFileHoldsAndLeavesTheRestBlack) {
  testing::temp_dir dir;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{1000}, texture_bytes - 1, texture_bytes, texture_bytes + 300}) {
    std::string bytes(size, '\0');
    // The pattern runs from 1 to 251 and is never zero, so a byte that was not read cannot pass
    // for one that was. The repeat length does not divide the 768-byte row, so data shifted by
    // whole rows shows too.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + i % 251);
    testing::write_file("t.rgb", bytes);

    const std::vector<unsigned char> data = read_texture_file("t.rgb", 256, 256);
    // The length is the same for every file: short ones are filled up with zeros and the 300 extra
    // bytes of the longest are ignored.
    ASSERT_EQ(data.size(), texture_bytes) << size;
    // Counting gives one failure per file size instead of up to 196608.
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
      const unsigned char expected = i < size ? static_cast<unsigned char>(bytes[i]) : 0;
      if (data[i] != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0U) << "file of " << size << " bytes";
  }
}

TEST(TextureFile, MissingFileEndsWithItsMessage) {
  testing::temp_dir dir;
  try {
    read_texture_file("absent.rgb", 256, 256);
    // Without this, a call that returned normally would let the test pass.
    FAIL() << "no error";
  } catch (const fatal_error& failure) {
    EXPECT_EQ(failure.message, "Can't open texture file!\n");
  }
}

}  // namespace
}  // namespace veltrask
