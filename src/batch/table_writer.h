// Rows of text and numbers as CSV (any delimiter, "," or "." in the numbers, LF or CR LF), as
// JSON lines (one object a row, numbers as numbers, null for what is empty), or as the file of a
// spreadsheet or statistics package (binary_table.h).
#pragma once

#include <memory>
#include <optional>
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

class BinaryTable;

class TableWriter {
 public:
  TableWriter(std::ostream& out, const Options& options);
  ~TableWriter();

  // The column names, and their labels where the output keeps them; CSV writes the names as its
  // header row.
  void Header(std::vector<std::string> names, const std::vector<std::string>& labels = {});
  // One row, a field a column.
  void Row(const Field* fields, std::size_t count);
  // Completes the output; a workbook or data file is written out whole only now.
  void Finish();
  // Why the output cannot be made (too many rows for a sheet, say), or empty. Failures of the
  // stream itself show on the stream.
  const std::string& error() const;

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
  std::unique_ptr<BinaryTable> binary_;
};

}  // namespace quillon::batch
