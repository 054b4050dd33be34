// Rows of text and numbers as CSV (any delimiter, "," or "." in the numbers, LF or CR LF) or as
// JSON lines (one object a row, numbers as numbers, null for what is empty).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch_scoring.h"

namespace quillon::batch {

struct Field {
  enum Kind { kText, kNumber, kNull };
  Kind kind = kNull;
  std::string_view text;  // a number's text uses "." (CSV output swaps in its decimal separator)

  static Field Text(std::string_view t) { return {kText, t}; }
  static Field Number(std::string_view t) { return {kNumber, t}; }
  static Field Null() { return {}; }
};

class TableWriter {
 public:
  TableWriter(std::ostream& out, const Options& options);

  // The column names; CSV writes them as its header row.
  void Header(std::vector<std::string> names);
  // One row, a field a column.
  void Row(const Field* fields, std::size_t count);

 private:
  void AppendCsvText(std::string_view text);
  void CsvRow(const Field* fields, std::size_t count);
  void AppendJsonString(std::string_view text);

  std::ostream& out_;
  Format format_;
  char delimiter_;
  char decimal_;
  const char* line_end_;
  bool needs_quotes_[256] = {};
  std::vector<std::string> names_;
  std::string line_;
  std::vector<char> buffer_;
};

}  // namespace quillon::batch
