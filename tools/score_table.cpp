#include "score_table.h"

#include <cmath>
#include <cstdio>
#include <ostream>
#include <vector>

#include "highscore.h"
#include "level_file.h"

namespace veltrask::tool {

namespace {

// The name as stored, up to its NUL; bytes that are not printable shown as \xNN.
std::string name_text(const highscore_entry& entry) {
  std::string text;
  for (const char c : entry.name) {
    if (c == '\0') break;
    const auto byte = static_cast<unsigned char>(c);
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
  if (std::isfinite(score) && std::trunc(score) == score) {
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(score));
  } else {
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(score));
  }
  return text;
}

}  // namespace

bool print_score_table(const std::string& path, std::ostream& out) {
  const std::string bytes = read_whole_file(path);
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

  out << path << ": the ten best\n rank  name                  score\n";
  for (std::size_t i = 0; i < table.size(); ++i) {
    const highscore_entry& entry = table[i];
    char line[96];
    std::snprintf(line, sizeof line, "%5zu  %-20s  %s\n", i + 1, name_text(entry).c_str(),
                  score_text(entry.score).c_str());
    out << line;
    if (i >= whole_entries) continue;  // already reported as missing
    const std::string rank = "entry " + std::to_string(i + 1);
    std::size_t end = 0;
    while (end < entry.name.size() && entry.name[end] != '\0') ++end;
    if (end == entry.name.size()) {
      faults.push_back(rank + ": the name fills all 20 bytes with no NUL ending it");
    } else {
      for (std::size_t k = end; k < entry.name.size(); ++k) {
        if (entry.name[k] != '\0') {
          faults.push_back(rank + ": bytes behind the name are not zero");
          break;
        }
      }
    }
    if (!std::isfinite(entry.score) || std::trunc(entry.score) != entry.score) {
      faults.push_back(rank + ": the score " + score_text(entry.score) + " is not a whole number");
    }
    if (i > 0 && entry.score > table[i - 1].score) {
      faults.push_back(rank + ": a higher score than the entry above it");
    }
  }
  for (const std::string& fault : faults) out << path << ": damaged: " << fault << "\n";
  return faults.empty();
}

}  // namespace veltrask::tool
