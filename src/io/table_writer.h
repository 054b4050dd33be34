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

#include "io/batch_scoring.h"
#include "io/binary_table.h"
#include "io/stat_variable.h"

namespace quillon::batch {

// A kept cell of a statistics file as the file stores it: a user-missing value as itself, a
// tagged missing value as its letter. Data files keep this; text formats show the cell's text.
struct StoredValue {
  double number = 0;  // NaN when system missing or a text
  char tag = 0;       // a tagged missing value's letter, or 0
  std::string text;   // a text variable's value
};

struct Field {
  enum Kind { kText, kNumber, kNull };
  Kind kind = kNull;
  std::string_view text;  // a number's text uses "." (CSV output swaps in its decimal separator)
  const StoredValue* stored = nullptr;  // a kept cell of a statistics file, or none
  // A number's value where the caller has it: exactly what its text reads as, so that data files
  // and workbooks need not read the text again.
  bool has_value = false;
  double value = 0;

  static Field Text(std::string_view t) { return {kText, t}; }
  static Field Number(std::string_view t) { return {kNumber, t}; }
  static Field Number(std::string_view t, double v) { return {kNumber, t, nullptr, true, v}; }
  static Field Null() { return {}; }
};

class TableWriter {
 public:
  TableWriter(std::ostream& out, const Options& options);
  ~TableWriter();

  // The column names; CSV writes them as its header row. The first columns may be a statistics
  // file's variables (`kept`), which data files and workbooks keep as they were.
  void Header(std::vector<std::string> names, const std::vector<StatVariable>& kept = {});
  // The input data file's label and notes, for a data file to keep (before Header).
  void SetFileInfo(const StatFileInfo& info);
  // One row, a field a column.
  void Row(const Field* fields, std::size_t count);
  // Completes the output; a workbook or data file is written out whole only now. Text rows
  // gather in a block of their own and reach the stream a block at a time, and all of them by
  // the end of Finish.
  void Finish();
  // Why the output cannot be made (too many rows for a sheet, say), or empty. Failures of the
  // stream itself show on the stream.
  const std::string& error() const;
  // CSV and JSON lines: the rows so far reach the stream.
  void Flush();

  // A table scored on several threads (csv_chunk_scorers.h): a worker's writer becomes a part
  // before its header, hands its rows over as pieces where the format's rows are no text, and
  // the table's writer adds them in their order (text rows are written to the stream as they
  // are).
  void BecomePart();
  void StartPieceAt(long rows_before);
  // `piece` stays null for text rows.
  void TakePiece(std::unique_ptr<BinaryTable::Piece>& piece);
  void AddPiece(BinaryTable::Piece& piece);
  // What a data file could not hold of the kept variables, a line each, once finished.
  const std::vector<std::string>& notes() const;

 private:
  void AppendCsvText(std::string_view text);
  void CsvRow(const Field* fields, std::size_t count);
  // Room for `size` more bytes in the block, writing it out first where it has too little.
  char* Reserve(std::size_t size);

  std::ostream& out_;
  Format format_;
  char delimiter_;
  char decimal_;
  const char* line_end_;
  bool needs_quotes_[256] = {};
  std::vector<std::string> names_;
  std::string line_;
  std::vector<char> block_;  // text rows' (kBlock bytes); a data file or workbook has its own
  std::size_t used_ = 0;
  std::unique_ptr<BinaryTable> binary_;
  static constexpr std::size_t kBlock = 1 << 18;
};

}  // namespace quillon::batch
