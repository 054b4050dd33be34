// Splits one line of the tool's own CSV output into its fields (quoted fields hold no line
// breaks in these tests).
#pragma once

#include <string>
#include <vector>

namespace quillon::testing {

inline std::vector<std::string> SplitCsv(const std::string& line, char delimiter = ',') {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == delimiter) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace quillon::testing
