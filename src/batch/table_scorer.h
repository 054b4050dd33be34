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

#include "batch/batch_scoring.h"
#include "batch/stat_file_reader.h"
#include "batch/table_writer.h"
#include "engine/case_reader.h"
#include "engine/case_scoring.h"
#include "study/column_map.h"
#include "study/row_scorer.h"
#include "study/scored_row.h"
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

// The numbers of one scored cell, score and level, as the output writes them.
struct ScoredText {
  ScoredCase scored;
  std::string score, level, count_below, count_at, cell_n, pr, lower, upper;
};

// The output's texts of the 252 results, made once each from the vocabulary's result cache.
const ScoredText& Scored(Cell cell, int score, IntervalLevel level);

class TableScorer {
 public:
  TableScorer(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
              std::string input_name)
      : out_(out), writer_(out, options), report_(report), options_(options), errors_(errors),
        input_name_(std::move(input_name)), scorer_(options.codes) {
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

  void OnRowEnd();

  // Limits on what one row may hold: `open_field` is the length of a field still being read.
  bool CheckSizes(std::size_t open_field);

  bool failed() const { return failed_; }
  bool write_failed() const { return write_failed_; }
  bool header_done() const { return header_done_; }
  long rows() const { return rows_; }
  long refused() const { return refused_; }
  const std::string& first_refusal() const { return first_refusal_; }

  void Fail(const std::string& message);

 private:
  // "Its variables: pid \"Probandennummer\", geschl \"Geschlecht\", …": for a statistics file whose
  // variables lack a field.
  std::string VariableList() const;

  void ReadHeader();

 public:
  // A write that failed ends the run at once; the caller tells why. An output that cannot take
  // the table (a sheet's row limit) is told here.
  void CheckWritten();

  // The end of the input: a workbook or data file is written out now.
  bool FinishOutput();

 private:

  std::string_view Value(Column c) const;

  // The row's fields as the case reader takes them: a statistics file's values, a CSV's texts.
  CaseFields RowFields() const;

  // The row's reason for refusal, or empty; read_ holds what was read and scored.
  std::string Check(const CaseFields& fields);

  void ScoreRow();

  // "Case: P001 (data row 3)": the line that ties a report entry to its row.
  std::string CaseLine(std::string_view id) const;

  void WriteRefusal(std::string_view id, const std::string& reason);

  // An entry: the separator after an earlier entry, the case line, then the report as the first
  // in a results window.
  void WriteReport(std::string_view id, const ScoredCase& scored);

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
  study::RowScorer scorer_;
  const study::ScoredRow* read_ = nullptr;  // the row read, or nullptr where it was refused before
  std::vector<FieldText> kept_;         // every field of the row, with keep_columns
  std::vector<bool> kept_number_;       // which of them are numbers (from a statistics file)
  const std::vector<StatVariable>* variables_ = nullptr;  // a statistics file's, else null
  std::array<CaseValue, kColumnCount> values_{};  // a statistics file's values of the fields
  std::array<bool, kColumnCount> typed_{};        // whether values_ holds the field's value
  std::array<bool, kColumnCount> shown_number_{}; // whether the field shows a file's number
  std::vector<std::string> kept_echo_;  // their repaired UTF-8, where needed
  std::vector<StoredValue> kept_stored_;  // their values as a statistics file stores them
  std::vector<Field> row_;              // the output row being written
  bool chunk_ascii_ = false;
  bool row_may_be_invalid_ = true;
  bool row_valid_utf8_ = true;
  std::vector<std::string> header_;
  std::array<long, kColumnCount> wanted_;  // the header index of each column, -1 when absent
  std::vector<int> column_at_;             // the first column read from each header index
  std::array<int, kColumnCount> next_column_{};
  std::array<FieldText, kColumnCount> fields_;
  std::array<bool, kColumnCount> present_{};
  std::size_t field_count_ = 0;
  std::size_t row_bytes_ = 0;
  std::size_t header_fields_ = 0;
  bool header_done_ = false;
  bool failed_ = false;
  bool write_failed_ = false;
  long records_ = 0;
  long rows_ = 0;
  long refused_ = 0;
  long reports_ = 0;
  std::string first_refusal_;
};

}  // namespace quillon::batch
