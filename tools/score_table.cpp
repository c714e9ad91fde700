/*
 * Prints a ten-best table as readable text and then names whatever is inconsistent in it. The
 * file's bytes pass two stages: input that cannot be a table is refused through `error` before
 * anything is printed, while a table that is merely damaged is still shown in full. Faults are
 * gathered while the rows are written and follow them, so the result is true only if none were
 * found. The refusal has to come first, because the later search for a name's end relies on it.
 */
#include "score_table.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "error.h"
#include "file_kind.h"
#include "highscore.h"
#include "tool_files.h"

namespace veltrask::tool {

namespace {

// The name as stored, up to its NUL; bytes that are not printable shown as \xNN.
std::string name_text(const highscore_entry& entry) {
  std::string text;
  for (const char c : entry.name) {
    if (c == '\0') break;
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, as \x5C, so a stored backslash cannot be mistaken for the
    // start of an escape.
    if (byte < 0x20 || byte > 0x7E || c == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

std::string score_text(float score) {
  char text[48];
  // Infinity equals its own truncation, so the finite check is what keeps it out of the
  // whole-number branch.
  if (std::isfinite(score) && std::trunc(score) == score) {
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(score));
  } else {
    // Nine significant digits are enough to tell any two floats apart.
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(score));
  }
  return text;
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
    // With no NUL left in the file, find returns npos, which also passes this comparison. The
    // second entry starts at 24, so its NUL must lie at 24 to 43.
    if (bytes.find('\0', at) >= at + highscore_name_size) {
      error(name + ": not a ten-best table: entry " +
            std::to_string(at / highscore_record_size + 1) +
            " has no NUL ending its name within 20 bytes" + layout);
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
  // A 72-byte file gives 3, so rows 4 to 10 are printed but not checked.
  const std::size_t whole_entries = bytes.size() / highscore_record_size;

  out << name << ": the ten best\n rank  name                  score\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const highscore_entry& entry = table[i];
    char line[96];
    std::snprintf(line, sizeof line, "%5zu  %-20s  %s\n", i + 1, name_text(entry).c_str(),
                  score_text(entry.score).c_str());
    out << line;
    if (i >= whole_entries) continue;  // already reported as missing
    const std::string rank = "entry " + std::to_string(i + 1);
    std::size_t end = 0;
    while (entry.name[end] != '\0') ++end;  // every name has its NUL: refuse_non_table
    for (std::size_t k = end; k < entry.name.size(); ++k) {
      if (entry.name[k] != '\0') {
        faults.push_back(rank + ": bytes behind the name are not zero");
        // One fault per entry is enough, however many stray bytes follow the name.
        break;
      }
    }
    if (!std::isfinite(entry.score) || std::trunc(entry.score) != entry.score) {
      faults.push_back(rank + ": the score " + score_text(entry.score) + " is not a whole number");
    }
    // Equal scores are in order, and a NaN compares false here, having been reported by the
    // whole-number check.
    if (i > 0 && entry.score > table[i - 1].score) {
      faults.push_back(rank + ": a higher score than the entry above it");
    }
  }
  for (const std::string& fault : faults) out << name << ": damaged: " << fault << "\n";
  return faults.empty();
}

}  // namespace veltrask::tool
