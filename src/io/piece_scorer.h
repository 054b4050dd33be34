// One piece of a table's rows scored apart from the rest: by a worker thread of the run's own, or
// elsewhere (the page's other workers, each with a core of its own), the piece then coming back
// as bytes. A piece scorer has read the file's header row or variables as the table's own scorer
// did, so that its rows are those the table's scorer would have made.
#pragma once

#include <memory>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "io/batch_scoring.h"
#include "io/binary_table.h"
#include "io/csv_reader.h"
#include "io/sav_cases.h"
#include "io/stat_variable.h"
#include "io/table_scorer.h"
#include "study/table_run.h"
#include "text/text_encoding.h"

namespace quillon::batch {

// A piece of whole rows and what its scoring gave.
struct RowPiece {
  std::string text;
  long rows_before = 0;  // the data rows of the file before it
  std::string output;    // its text rows
  std::unique_ptr<BinaryTable::Piece> piece;  // or its rows for a data file
  std::string errors;    // the failure's line, where it failed
  bool failed = false;
  study::RunCounts counts;
  bool done = false;
  long sequence = 0;     // its place among the pieces given, where scored elsewhere
};

// Text rows appended to the piece being scored.
class PieceText : public std::streambuf {
 public:
  void SetTarget(std::string* target) { target_ = target; }

 protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int_type overflow(int_type ch) override;

 private:
  std::string scratch_;
  std::string* target_ = &scratch_;
};

class PieceScorer {
 public:
  // A CSV file's: `header` is the text the table's scorer read its header row from.
  PieceScorer(const Options& options, const std::string& input_name, char delimiter, Encoding encoding,
              const std::string& header);
  // A statistics file's: its variables stand for the header row, as for the table's own scorer.
  PieceScorer(const Options& options, const std::string& input_name, const std::vector<StatVariable>& variables,
              const StatFileInfo& info);

  // `maker`: the statistics file's, where its pieces hold cases as their values.
  void Score(RowPiece& piece, const StatCellMaker* maker = nullptr);

  const std::set<std::string>& repaired() const { return scorer_.repaired_; }

  // What a CSV file's piece scorer is made from elsewhere, as bytes: the header's text, the
  // delimiter and the encoding read.
  static std::string Setup(char delimiter, Encoding encoding, std::string_view header);
  // The scorer made from those bytes, or null where they are not such a setup.
  static std::unique_ptr<PieceScorer> FromSetup(const Options& options, const std::string& input_name,
                                                std::string_view setup);

  // A text piece's result, as bytes, beside its output: its counts, its failure, and the kept
  // columns this scorer has repaired so far.
  std::string Result(const RowPiece& piece) const;
  // `piece` (its output set apart) and `repaired` from such bytes: false where they are not a
  // result.
  static bool ReadResult(std::string_view bytes, RowPiece& piece, std::set<std::string>& repaired);

 private:
  PieceText output_;
  std::ostream out_;
  std::ostringstream errors_;
  TableScorer scorer_;
  CsvReader reader_;
  bool stat_ = false;
  std::vector<StatCell> cells_;
  std::vector<std::string> texts_;  // the numbers' texts made here
  std::vector<SavValue> values_;
};

}  // namespace quillon::batch
