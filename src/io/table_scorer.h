// The table scorer: reads one input table (a CSV file's rows, or a statistics file's cases) field
// by field, maps its header, scores each row through the study library's row scorer and writes
// the output row and its report entry. The drivers in batch_scoring.cpp feed it.
#pragma once

#include <array>
#include <cstring>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "io/batch_scoring.h"
#include "io/stat_file_reader.h"
#include "io/table_writer.h"
#include "engine/case_reader.h"
#include "study/column_map.h"
#include "study/row_scorer.h"
#include "study/scored_row.h"
#include "study/table_run.h"
#include "text/text_encoding.h"

namespace quillon::batch {

// The input columns the tool reads, in this order.
enum Column { kId, kGender, kAgeBand, kAge, kRawScore, kLevel, kNotes, kColumnCount };
static_assert(int{kColumnCount} == int{study::kInputFieldCount} && int{kNotes} == int{study::kNotesField});
inline constexpr const auto& kColumnNames = study::kInputFieldNames;

// One field's text, kept until its row ends: short fields (nearly all) without an allocation.
class FieldText {
 public:
  void assign(const char* data, std::size_t size) {
    size_ = size;
    if (size <= sizeof small_) {
      if (size > 0) std::memcpy(small_, data, size);  // an empty view may hold null
    } else {
      large_.assign(data, size);
    }
  }
  operator std::string_view() const {
    return size_ <= sizeof small_ ? std::string_view(small_, size_) : std::string_view(large_);
  }

 private:
  char small_[56];
  std::size_t size_ = 0;
  std::string large_;
};

class TableScorer : private study::RowSink {
 public:
  // `sheets`: a second report sink (the case sheets), or null.
  TableScorer(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
              std::string input_name, study::ReportSink* sheets = nullptr)
      : out_(out), writer_(out, options), report_(report), options_(options), errors_(errors),
        input_name_(std::move(input_name)), report_file_(report ? *report : out),
        reports_(ReportsOf(report ? &report_file_ : nullptr, sheets)),
        run_(options, *this, reports_.empty() ? nullptr : &reports_) {
    wanted_.fill(-1);
  }

  // Only the fields of the known columns are kept, so a row costs memory for those alone.
  void OnField(std::string_view field);

  // A cell of a statistics file: its shown text serves the echoes and kept columns, its value the
  // reading. The value's texts must live until the row ends.
  void OnCell(const StatCell& cell);

  // Describes the input as a statistics file's variables rather than a CSV header: the messages
  // name variables, and list them with their labels where a field is not found.
  void SetVariables(const std::vector<StatVariable>& variables);
  // The data file's label and notes, which outputs keeping its variables keep too.
  void SetFileInfo(const StatFileInfo& info);

  // Whether the text being fed holds any byte outside ASCII: rows read wholly from ASCII text need
  // no UTF-8 check.
  void SetChunkIsAscii(bool ascii);
  // The row being read holds valid UTF-8 only, whatever its chunk: its bytes need no checking.
  void SetRowIsValidUtf8() { row_may_be_invalid_ = false; }

  void OnRowEnd();

  // Limits on what one row may hold: `open_field` is the length of a field still being read.
  bool CheckSizes(std::size_t open_field);

  bool failed() const { return failed_; }
  bool write_failed() const { return write_failed_; }
  bool header_done() const { return header_done_; }
  // For a statistics file's cells, once the header is read: which variables' plain numbers need
  // their texts (null: every one). A number neither read as a field nor kept as text (kept only
  // into a statistics file, as its value, or not kept) needs none.
  const std::vector<unsigned char>* NumberTextsWanted() const {
    return number_texts_wanted_.empty() ? nullptr : &number_texts_wanted_;
  }
  long rows() const { return run_.rows(); }
  long refused() const { return run_.refused(); }
  const std::string& first_refusal() const { return run_.first_refusal(); }

  void Fail(const std::string& message);

  // A table read in parts side by side (csv_chunk_scorers.h): a part's scorer goes on from the
  // rows before it, and hands its text rows over at the part's end; the table's own scorer
  // counts the parts' rows in their order.
  void Restart(long rows_before) {
    run_.Restart(rows_before);
    writer_.StartPieceAt(rows_before);
  }
  study::RunCounts counts() const { return run_.counts(); }
  void FlushRows() { writer_.Flush(); }
  void WriteAsPart() { writer_.BecomePart(); }
  void TakePiece(std::unique_ptr<BinaryTable::Piece>& piece) { writer_.TakePiece(piece); }
  void AddPiece(BinaryTable::Piece& piece) {
    writer_.AddPiece(piece);
    CheckWritten();
  }
  void CountRowsScoredElsewhere(const study::RunCounts& part) { run_.Add(part); }

 private:
  // "Its variables: pid \"Probandennummer\", geschl \"Geschlecht\", …": for a statistics file whose
  // variables lack a field.
  std::string VariableList() const;

  void ReadHeader();
  void NoteNumberTextsWanted();  // NumberTextsWanted, from the header and the variables

 public:
  // A write that failed ends the run at once; the caller tells why. An output that cannot take
  // the table (a sheet's row limit) is told here.
  void CheckWritten();

  // The end of the input: a workbook or data file is written out now.
  bool FinishOutput();

 private:

  std::string_view Value(Column c) const;

  // The row's fields as the run takes them: a statistics file's values with their shown texts,
  // a CSV's texts.
  const study::RunFields& RowFields();

  // A reason the row is refused for before it is read (its length, bytes that are no text), or
  // empty.
  std::string Check();

  void ScoreRow();

  // The scored row, after the kept columns, to the writer.
  void Row(const study::RunRow& row) override;

  // The scored numbers' values (score, the counts, pr and its bounds), each read from its text
  // once for each of the results: data files and workbooks take them as numbers.
  using ScoredValues = std::array<double, 7>;
  const ScoredValues& ValuesOf(const study::RunRow& row);

 public:
  Encoding encoding_ = Encoding::kUtf8;
  std::string declared_encoding_;  // "the file declares UTF-8": a statistics file's own
  std::vector<std::string> kept_names_;  // the kept columns' names in the output
  std::set<std::string> repaired_;  // the kept columns whose texts held bytes that are no text

 private:
  std::ostream& out_;
  TableWriter writer_;
  std::ostream* report_;
  const Options& options_;
  std::ostream& errors_;
  std::string input_name_;
  static study::ReportSinks ReportsOf(study::ReportSink* report, study::ReportSink* sheets) {
    study::ReportSinks sinks;
    sinks.Add(report);
    sinks.Add(sheets);
    return sinks;
  }
  study::ReportFileWriter report_file_;
  study::ReportSinks reports_;
  study::TableRun run_;
  study::RunFields run_fields_;  // the row's fields as the run takes them, kept between rows
  std::vector<FieldText> kept_;         // every field of the row, with keep_columns
  // Flags read for every cell, a byte each: a packed bit costs a shift and a mask each time.
  std::vector<unsigned char> kept_number_;  // which of them are numbers (from a statistics file)
  const std::vector<StatVariable>* variables_ = nullptr;  // a statistics file's, else null
  std::array<CaseValue, kColumnCount> values_{};  // a statistics file's values of the fields
  std::array<bool, kColumnCount> typed_{};        // whether values_ holds the field's value
  std::array<bool, kColumnCount> shown_number_{}; // whether the field shows a file's number
  std::vector<std::string> kept_echo_;  // their repaired UTF-8, where needed
  std::vector<StoredValue> kept_stored_;  // their values as a statistics file stores them
  std::vector<Field> row_;              // the output row being written
  std::vector<std::optional<ScoredValues>> scored_values_;  // by the result's place, as read
  bool chunk_ascii_ = false;
  bool row_may_be_invalid_ = true;
  std::vector<std::string> header_;
  std::array<long, kColumnCount> wanted_;  // the header index of each column, -1 when absent
  std::vector<int> column_at_;             // the first column read from each header index
  std::vector<unsigned char> number_texts_wanted_;  // by header index, where not every one is
  std::array<int, kColumnCount> next_column_{};
  std::array<FieldText, kColumnCount> fields_;  // the fields' copies, where no kept copy serves
  std::array<std::string_view, kColumnCount> field_;  // each field's text until the row ends
  std::array<bool, kColumnCount> present_{};
  std::size_t field_count_ = 0;
  std::size_t row_bytes_ = 0;
  std::size_t header_fields_ = 0;
  bool header_done_ = false;
  bool failed_ = false;
  bool write_failed_ = false;
  long records_ = 0;
};

}  // namespace quillon::batch
