// Writes the data cells of the README's table of levels from the built levels:
//   veltrask_level_table LEVELS_FOLDER README NAME...
// with the shipped levels' names in their order. Run by the `readme_level_table` target; the
// level pack test fails while the README says other than this would write.
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/tool_files.h"
#include "core/error.h"
#include "format/file_io.h"
#include "level_table.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: veltrask_level_table LEVELS_FOLDER README NAME...\n";
    return 2;
  }
  try {
    const std::string readme = argv[2];
    const std::optional<std::string> text = veltrask::read_regular_file(readme, 1U << 24U, true);
    if (!text) {
      std::cerr << readme << ": cannot read\n";
      return 1;
    }
    std::vector<veltrask::testing::level_row> rows;
    for (int i = 3; i < argc; ++i)
      rows.push_back(veltrask::testing::level_row_of(argv[1], argv[i]));
    const std::string updated = veltrask::testing::with_level_rows(*text, rows);
    if (updated != *text) veltrask::tool::write_output(readme, updated);
  } catch (const std::exception& failure) {
    std::cerr << "veltrask_level_table: " << failure.what() << "\n";
    return 1;
  } catch (const veltrask::fatal_error& failure) {
    std::cerr << "veltrask_level_table: " << failure.message << "\n";
    return 1;
  }
  return 0;
}
