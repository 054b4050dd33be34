// Scoring a table of cases with the same core as the windows: the same tables, conversion, range
// check, interval and report text. The researcher's own columns, codes, ages and encodings are
// mapped onto the core's inputs here, once, at the edge.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string_view>
#include <optional>
#include <string>
#include <vector>

#include "text/text_encoding.h"
#include "engine/case_types.h"
#include "io/stat_file_reader.h"
#include "engine/case_codes.h"
#include "study/option_words.h"
#include "study/study_options.h"
#include "study/table_run.h"

namespace quillon::batch {

using study::Format;
using study::Options;
using study::kKeptColumnPrefix;
using study::ApplyOption;
using study::CheckOptions;

enum ExitStatus : int { kAllScored = 0, kSomeRefused = 1, kFailed = 2 };
// A run whose rows are scored elsewhere, at its end with pieces still out (CsvRun::Finish).
constexpr int kPiecesOut = -1;

// The output format a file name's extension asks for (.csv, .tsv, .jsonl, .xlsx, .sav, .dta, in
// any case): "csv", "jsonl", "xlsx", "sav" or "dta", with `tabs` for .tsv; nothing for any other
// name.
struct OutputExtension {
  std::string format;
  bool tabs = false;
};
std::optional<OutputExtension> FormatOfExtension(std::string_view path);

// The header row as a run would read it, from the file's first bytes: its columns (as UTF-8),
// the delimiter found or given, and the encoding's name.
struct HeaderRow {
  std::vector<std::string> columns;
  char delimiter = ',';
  std::string encoding;
  bool invalid_bytes = false;  // a name held bytes that are no text in the encoding read
};
HeaderRow ReadHeaderRow(std::string_view head, const Options& options);

// Reads `in` (a header row, then one case per row), writes one output row per input data row to
// `out` and, when `report` is given, an entry for every row: "Case: ID (data row N)" and the text
// report the results window would hold (CR LF), or for a refused row one line with the reason. Problems with the file as a whole (no header, a missing or repeated column,
// broken quoting, no data rows, an oversized field or line) are described on `errors` with the
// name `input_name` and give kFailed; so does a failed write to `out` or `report` (the caller
// tells why). When rows were refused, one summary line goes to `errors` unless options.quiet.
// The same run fed a piece at a time, for a caller that holds the input as pieces (the page's
// worker reads a file a slice at a time): Feed each piece in order while it answers true, then
// Finish, which answers the exit status.
class PieceHost;

class CsvRun {
 public:
  CsvRun(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
         std::string input_name, study::ReportSink* sheets = nullptr);
  ~CsvRun();
  CsvRun(const CsvRun&) = delete;
  CsvRun& operator=(const CsvRun&) = delete;
  // False once the run has failed (the reason is on `errors`): feed no more, and Finish.
  bool Feed(std::string_view bytes);
  // `read_error`: the input could not be read to its end.
  int Finish(bool read_error = false);

  // Rows scored elsewhere, for a caller with no threads but other cores beside it (the page's
  // workers): from the first Feed on, the data rows go to `host`'s scorers in pieces
  // (csv_chunk_scorers.h), and their results come back through Deliver, in any order. False, and
  // the rows are scored here, where they must be: with a report or case sheets, or for a data
  // file's output.
  bool HandPiecesTo(PieceHost& host);
  // A piece's output and result from the host's scorer; false once the run has failed.
  bool Deliver(long sequence, std::string_view output, std::string_view result);
  // The pieces the host holds. Nothing here waits for them: where the run must have them all
  // back before it goes on (a row too long for a piece, the end), Feed answers true with
  // Awaiting(), and Finish answers kPiecesOut; once they are back, the caller feeds again (no
  // bytes are needed) or finishes again.
  long PiecesOut() const;
  bool Awaiting() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `sheets`, where given, is handed every row's report entry too (the case sheets).
int ScoreCsv(std::istream& in, std::ostream& out, std::ostream* report, const Options& options,
             std::ostream& errors, const std::string& input_name, study::ReportSink* sheets = nullptr);

// The same for the data file of a statistics package at `path`, read as `format`: its variables
// stand for the header row, its cases for the rows. A file that cannot be read, or is cut short,
// gives kFailed.
int ScoreStatFile(const std::string& path, InputFormat format, std::ostream& out,
                  std::ostream* report, const Options& options, std::ostream& errors,
                  const std::string& input_name, study::ReportSink* sheets = nullptr);

// The whole norm table: for each cell, raw score 5 to 25 and level (only options.level when
// options.level_given), the columns gender, age_band, score, level, count_below, count_at,
// cell_n, pr, pr_lower, pr_upper, in the output format of `options`.
int WriteNormTable(std::ostream& out, const Options& options, std::ostream& errors);

}  // namespace quillon::batch
