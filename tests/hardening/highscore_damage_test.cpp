// Damaged high-score tables, swept over every length from empty to longer than a whole table,
// with names that end in a NUL and names that fill their 20 bytes: every game's end must leave
// a whole table holding the old records in their order, the new score put in at its rank.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/highscore.h"
#include "core/main.h"
#include "score_entry.h"
#include "temp_dir.h"

namespace veltrask {
namespace {

const char* const table_path = "level.hgh";

// A table of ten records of 24 bytes: names "name-0".. (or 20 letters without a NUL), scores
// 1000, 900, .. 100.
std::string sample_table(bool names_end_with_nul) {
  std::string bytes;
  for (int i = 0; i < 10; ++i) {
    std::string name = names_end_with_nul ? "name-" + std::to_string(i)
                                          : std::string(20, static_cast<char>('a' + i));
    name.resize(20, '\0');
    bytes += name;
    const auto bits = std::bit_cast<std::uint32_t>(1000.0F - 100.0F * static_cast<float>(i));
    for (unsigned shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((bits >> shift) & 0xFFU));
    }
  }
  return bytes;
}

float score_of(const std::string& record) {
  std::uint32_t bits = 0;
  for (unsigned i = 0; i < 4; ++i) {
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(record[20 + i])) << (8 * i);
  }
  return std::bit_cast<float>(bits);
}

// The table a file of these bytes must become once `score` of "bob" is entered: its first 240
// bytes, zero-filled when shorter, as ten records, with bob's record in front of the first
// strictly smaller score and the last record dropped. `entered` tells whether bob went in.
std::string expected_table(const std::string& file, float score, bool& entered) {
  std::string old = file.substr(0, 240);
  old.resize(240, '\0');
  std::string bob = "bob";
  bob.resize(20, '\0');
  const auto bits = std::bit_cast<std::uint32_t>(score);
  for (unsigned shift = 0; shift < 32; shift += 8) {
    bob.push_back(static_cast<char>((bits >> shift) & 0xFFU));
  }
  entered = true;
  for (std::size_t i = 0; i < 10; ++i) {
    if (score > score_of(old.substr(i * 24, 24))) {
      return old.substr(0, i * 24) + bob + old.substr(i * 24, (9 - i) * 24);
    }
  }
  entered = false;
  return old;
}

struct sweep {
  const char* name;
  bool names_end_with_nul;
  float score;
};

void PrintTo(const sweep& s, std::ostream* out) {
  *out << s.name;
}

const sweep sweeps[] = {
    {"MiddleScore", true, 650},
    {"TopScore", true, 5000},
    {"ScoreBeatingNothing", true, -1},
    {"NamesWithoutNul", false, 650},
};

class DamagedTable : public ::testing::TestWithParam<sweep> {};

TEST_P(DamagedTable, EveryLengthFromEmptyToLongerThanATableEndsAsAWholeTable) {
  const sweep& s = GetParam();
  testing::temp_dir dir;
  level_file_name = "level.lvl";
  std::memset(highscorer, 0, sizeof highscorer);
  std::strcpy(highscorer, "bob");
  // A longer file goes on with bytes that must never reach the table.
  const std::string source = sample_table(s.names_end_with_nul) + std::string(60, '\xAB');

  std::vector<std::size_t> wrong;
  ::testing::internal::CaptureStdout();
  for (std::size_t length = 0; length <= source.size(); ++length) {
    const std::string file = source.substr(0, length);
    testing::write_file(table_path, file);
    const bool reported = testing::enter_score(s.score) == entry_result::entered;
    bool entered = false;
    const std::string expected = expected_table(file, s.score, entered);
    if (testing::read_file(table_path) != expected || reported != entered) {
      wrong.push_back(length);
    }
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " lengths went wrong, the first " << wrong.front();
}

INSTANTIATE_TEST_SUITE_P(DamagedTable, DamagedTable, ::testing::ValuesIn(sweeps),
                         [](const ::testing::TestParamInfo<sweep>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace veltrask
