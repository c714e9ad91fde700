// Damaged level files, swept systematically: the file cut after every byte, every bit of every
// record header flipped, and non-finite floats in every bound. Each file must load or end with
// one of the reader's messages; what loads must fly without undefined behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/error.h"
#include "fake_texture.h"
#include "level_files.h"
#include "format/level_format.h"
#include "core/loadlevel.h"
#include "core/main.h"
#include "quiet_stdout.h"
#include "shell/shell.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

const char* const level_path = "damaged.lvl";
const std::string not_a_level =
    std::string("Not a valid level file. Your install may be corrupted. Visit ") + web_address +
    " and contact me for more information.";
const std::string no_texture = "Can't open texture file!\n";

// What reading a file came to: the message it ended with, or the records it loaded (each known
// by its min_z) and the texture files it asked for.
struct outcome {
  std::string message;
  std::vector<float> records;
  std::vector<std::string> textures;

  bool operator==(const outcome&) const = default;
};

void PrintTo(const outcome& o, std::ostream* out) {
  if (!o.message.empty()) {
    *out << "message \"" << o.message << '"';
    return;
  }
  *out << o.records.size() << " records, textures:";
  for (const std::string& name : o.textures) *out << ' ' << name;
}

outcome load(const std::string& bytes) {
  testing::write_file(level_path, bytes);
  testing::textures_loaded.clear();
  random_level = 0;
  level_file_name = level_path;
  outcome result;
  try {
    loadlevel();
    for (const quad_container_t* box = container_first->next.get(); box; box = box->next.get()) {
      result.records.push_back(box->min_z);
    }
    result.textures = testing::textures_loaded;
  } catch (const fatal_error& failure) {
    result.message = failure.message;
  }
  return result;
}

// One record of the sample: its header, its box (min_z tells it apart) and texture name.
struct sample_record {
  unsigned char header;
  float min_z;
  std::string texture;  // as it stands in the 15-byte field, NULs not counted
};

// Textures that exist in the test folder. The name without a NUL fills its whole field.
const char* const short_texture = "t.raw";
const char* const full_texture = "abcdefghijklmno";

const sample_record sample_records[] = {
    {QUAD_COLOR, 10, ""},
    {QUAD_TXTR, 30, short_texture},
    {QUAD_COLOR | QUAD_TXTR, 50, full_texture},
    {0x01, 0, ""},  // neither bit: an empty record
    {QUAD_COLOR, 70, ""},
};

std::string sample_level() {
  std::vector<box_record> records;
  for (const sample_record& r : sample_records) {
    records.push_back(testing::record_of(
        r.header, testing::make_box(-5, 5, -5, 5, r.min_z, r.min_z + 5), r.texture));
  }
  return level_bytes(testing::make_box(-50, 50, -40, 40, 0, 900), records);
}

// What the format says a copy of the sample cut after `kept` bytes must come to, field by field:
// a field the cut falls into ends the read with its message, except that a cut before a record's
// header ends the file cleanly and a cut inside a texture name leaves the name short.
outcome expected_after_cut(std::size_t kept) {
  std::size_t at = 0;
  // True when the cut falls inside the next `size` bytes; otherwise steps over them.
  const auto cut_in = [&](std::size_t size) {
    if (kept < at + size) return true;
    at += size;
    return false;
  };
  const auto cut_in_body = [&]() -> std::string {
    if (cut_in(box_faces_size)) return "Error reading file (read_rectangle failed)";
    if (cut_in(box_bounds_size)) return "Error reading file (read_quad_info failed)";
    return "";
  };

  outcome result;
  if (cut_in(level_signature_size)) return {not_a_level, {}, {}};
  if (cut_in(level_start_size)) return {"Error reading file (read_vertex failed)", {}, {}};
  if (std::string m = cut_in_body(); !m.empty()) return {m, {}, {}};
  for (const sample_record& r : sample_records) {
    if (cut_in(1)) return result;  // the file ends where a record would begin
    if ((r.header & QUAD_COLOR) != 0) {
      if (std::string m = cut_in_body(); !m.empty()) return {m, {}, {}};
    }
    if ((r.header & QUAD_TXTR) != 0) {
      if (std::string m = cut_in_body(); !m.empty()) return {m, {}, {}};
      const std::string name = r.texture.substr(0, kept - at);
      if (name != r.texture) return {no_texture, {}, {}};  // a cut name names no file
      result.textures.push_back(name);
      at += texture_name_size;
    }
    // A record with neither box bit is not stored.
    if ((r.header & (QUAD_COLOR | QUAD_TXTR)) != 0) result.records.push_back(r.min_z);
  }
  return result;
}

class DamagedLevel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {short_texture, full_texture}) {
      testing::write_file(name, std::string(256 * 256 * 3, '\x40'));
    }
  }

  testing::temp_dir dir_;
};

TEST_F(DamagedLevel, CutAfterEveryByteLoadsWhatIsWholeOrEndsWithTheFieldsMessage) {
  const std::string whole = sample_level();
  const outcome complete = expected_after_cut(whole.size());
  ASSERT_EQ(complete.records.size(), std::size(sample_records) - 1);  // all but the empty one

  std::vector<std::size_t> wrong;
  outcome first_wrong;
  outcome first_expected;
  {
    const testing::quiet_stdout quiet;
    for (std::size_t kept = 0; kept <= whole.size(); ++kept) {
      const outcome expected = expected_after_cut(kept);
      const outcome actual = load(whole.substr(0, kept));
      if (actual == expected) continue;
      if (wrong.empty()) {
        first_wrong = actual;
        first_expected = expected;
      }
      wrong.push_back(kept);
    }
  }
  ASSERT_TRUE(wrong.empty()) << wrong.size() << " cuts went wrong, the first after "
                             << wrong.front() << " bytes: expected "
                             << ::testing::PrintToString(first_expected) << ", got "
                             << ::testing::PrintToString(first_wrong);
}

TEST_F(DamagedLevel, EveryRecordHeaderBitFlippedLoadsOrEndsWithAMessage) {
  const std::string whole = sample_level();
  const outcome intact = expected_after_cut(whole.size());
  const std::string messages[] = {
      "Error reading file (read_rectangle failed)",
      "Error reading file (read_quad_info failed)",
      no_texture,
  };

  // The offset of each record's header byte.
  std::vector<std::size_t> headers;
  std::size_t at = level_signature_size + level_start_size + box_body_size;
  for (const sample_record& r : sample_records) {
    headers.push_back(at);
    at += 1;
    if ((r.header & QUAD_COLOR) != 0) at += box_body_size;
    if ((r.header & QUAD_TXTR) != 0) at += box_body_size + texture_name_size;
  }
  ASSERT_EQ(at, whole.size());

  const testing::quiet_stdout quiet;
  for (const std::size_t header : headers) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      std::string bytes = whole;
      bytes[header] = static_cast<char>(bytes[header] ^ (1U << bit));
      const outcome actual = load(bytes);
      const unsigned char flipped = static_cast<unsigned char>(1U << bit);
      if ((flipped & (QUAD_COLOR | QUAD_TXTR)) == 0) {
        EXPECT_EQ(actual, intact) << "header at " << header << ", bit " << bit;
        continue;
      }
      // The records behind are read from the wrong place: any end is fine but a crash or a
      // message the reader does not have.
      if (!actual.message.empty()) {
        EXPECT_NE(std::find(std::begin(messages), std::end(messages), actual.message),
                  std::end(messages))
            << "header at " << header << ", bit " << bit << ": " << actual.message;
      }
      for (const std::string& name : actual.textures) EXPECT_LE(name.size(), texture_name_size);
    }
  }
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

struct special_level {
  const char* name;
  float course_min_y, course_max_y, course_max_z;
  float box_low, box_high;  // the one box's y and z bounds and its corners
  int crash;                // the tick that crashes (0: none in 300 ticks)
  int win;                  // the tick that wins (0: none)
};

void PrintTo(const special_level& level, std::ostream* out) {
  *out << level.name;
}

const special_level special_levels[] = {
    {"NanCourseNeverEnds", nan, nan, nan, 100, 110, 0, 0},
    {"InfiniteCourseAndNanBoxNeverEnd", -inf, inf, inf, nan, nan, 0, 0},
    {"InfiniteBoxCrashesAtOnce", -100, 100, 1000, -inf, inf, 1, 0},
    {"CourseEndingAtMinusInfinityWinsAtOnce", -inf, inf, -inf, nan, nan, 0, 1},
};

class SpecialFloats : public DamagedLevel, public ::testing::WithParamInterface<special_level> {};

TEST_P(SpecialFloats, LoadAsWrittenAndFly) {
  const special_level& s = GetParam();
  box_body course = testing::make_box(-50, 50, s.course_min_y, s.course_max_y, 0, s.course_max_z);
  const box_body box =
      testing::make_box(s.box_low, s.box_high, s.box_low, s.box_high, s.box_low, s.box_high);
  const outcome loaded = load(level_bytes(course, {colour_record(box)}));
  ASSERT_EQ(loaded.message, "");
  ASSERT_EQ(loaded.records.size(), 1U);
  // The reader keeps the floats as they are.
  const quad_container_t& read = *container_first->next;
  EXPECT_EQ(std::isnan(read.max_y), std::isnan(s.box_high));
  EXPECT_EQ(std::isnan(read.vertex[0][0][Y]), std::isnan(s.box_low));
  EXPECT_EQ(read.max_y == inf, s.box_high == inf);
  EXPECT_EQ(std::isnan(level->max_z), std::isnan(s.course_max_z));

  reset_game_state();
  _pause_ = 0;
  int tick = 0;
  {
    const testing::quiet_stdout quiet;
    while (_pause_ == 0 && tick < 300) {
      ++tick;
      _pwr_ = 2.0F;  // held, so that the score after 300 ticks is known
      run_tick();
    }
  }
  EXPECT_EQ(gover, s.crash != 0 ? 1 : 0);
  EXPECT_EQ(gwin, s.win != 0 ? 1 : 0);
  if (s.crash + s.win != 0) {
    EXPECT_EQ(tick, s.crash + s.win);
  } else {
    EXPECT_EQ(tick, 300);
    EXPECT_STREQ(score, "Score: 1200");  // 600 units at speed 2
  }
}

INSTANTIATE_TEST_SUITE_P(DamagedLevel, SpecialFloats, ::testing::ValuesIn(special_levels),
                         [](const ::testing::TestParamInfo<special_level>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veltrask
