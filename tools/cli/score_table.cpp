#include "cli/score_table.h"

#include <fmt/format.h>

#include <cmath>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "common/file_kind.h"
#include "common/printable_text.h"
#include "common/tool_files.h"
#include "core/error.h"
#include "format/table_format.h"

namespace veltrask::tool {

namespace {

// The name as stored, up to its NUL, printable.
std::string name_text(const highscore_entry& entry) {
  const std::string_view stored(entry.name.data(), entry.name.size());
  return printable(stored.substr(0, stored.find('\0')));
}

// A whole score without a fraction, all its digits (a whole float may have 39), else to 9
// significant digits, as printf's %.0f and %.9g write them.
std::string score_text(float score) {
  const bool whole = std::isfinite(score) && std::trunc(score) == score;
  return whole ? fmt::format("{:.0f}", static_cast<double>(score))
               : fmt::format("{:.9g}", static_cast<double>(score));
}

// One rank of the table: the rank right-aligned in 5 columns, the name padded to 20 columns (a
// longer one, with its bytes shown as \xNN, pushes the score to the right), then the score.
std::string rank_line(std::size_t rank, const std::string& name, const std::string& score) {
  std::string number = std::to_string(rank);
  std::string line(number.size() < 5 ? 5 - number.size() : 0, ' ');
  line += number + "  " + name;
  if (name.size() < 20) line.append(20 - name.size(), ' ');
  return line + "  " + score + "\n";
}

// Refuses what is not a table at all, rather than print its bytes as names and scores.
void refuse_non_table(const std::string& bytes, const std::string& name) {
  refuse_other_kind(bytes, file_kind::table, name, "scores");
  const std::string layout =
      " (a table is ten entries of 24 bytes: a 20-byte name ended by a NUL, and a score)";
  if (bytes.size() % highscore_record_size != 0) {
    error(name + ": not a ten-best table: its " + std::to_string(bytes.size()) +
          " bytes are not a whole number of entries" + layout);
  }
  for (std::size_t at = 0; at < bytes.size(); at += highscore_record_size) {
    if (bytes.find('\0', at) >= at + highscore_name_size) {
      std::string message = name + ": not a ten-best table: entry " +
                            std::to_string(at / highscore_record_size + 1) +
                            " has no NUL ending its name within 20 bytes";
      error(message += layout);
    }
  }
}

}  // namespace

bool print_score_table(const std::string& path, std::ostream& out) {
  const std::string name = input_name(path);
  const std::string bytes = read_input(path, table_input);
  refuse_non_table(bytes, name);
  const highscore_table table =
      parse_highscore_table(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());

  std::vector<std::string> faults;
  if (bytes.size() < highscore_file_size) {
    faults.push_back("the file is short: " + std::to_string(bytes.size()) + " of " +
                     std::to_string(highscore_file_size) +
                     " bytes; the game reads the missing entries as empty names with score 0");
  } else if (bytes.size() > highscore_file_size) {
    faults.push_back("the file is " + std::to_string(bytes.size()) + " bytes, more than the " +
                     std::to_string(highscore_file_size) +
                     " of a table; the game reads only the "
                     "first " +
                     std::to_string(highscore_file_size));
  }
  const std::size_t whole_entries = bytes.size() / highscore_record_size;

  out << name << ": the ten best\n rank  name                  score\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const highscore_entry& entry = table[i];
    out << rank_line(i + 1, name_text(entry), score_text(entry.score));
    if (i >= whole_entries) continue;  // already reported as missing
    const std::string rank = "entry " + std::to_string(i + 1);
    std::size_t end = 0;
    while (entry.name[end] != '\0') ++end;  // every name has its NUL: refuse_non_table
    for (std::size_t k = end; k < entry.name.size(); ++k) {
      if (entry.name[k] != '\0') {
        faults.push_back(rank + ": bytes behind the name are not zero");
        break;
      }
    }
    if (!std::isfinite(entry.score) || std::trunc(entry.score) != entry.score) {
      faults.push_back(rank + ": the score " + score_text(entry.score) + " is not a whole number");
    }
    if (i > 0 && entry.score > table[i - 1].score) {
      faults.push_back(rank + ": a higher score than the entry above it");
    }
  }
  for (const std::string& fault : faults) out << name << ": damaged: " << fault << "\n";
  return faults.empty();
}

}  // namespace veltrask::tool
