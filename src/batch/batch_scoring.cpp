#include "batch/batch_scoring.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <istream>
#include <set>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/case_vocabulary.h"
#include "batch/csv_reader.h"
#include "study/column_map.h"
#include "study/option_table.h"
#include "study/row_scorer.h"
#include "study/scored_row.h"
#include "batch/table_writer.h"
#include "text/text_encoding.h"
#include "engine/case_scoring.h"
#include "engine/norm_tables.h"
#include "engine/report.h"
#include "text/ascii_case.h"
#include "text/number_format.h"
#include "text/number_reading.h"
#include "text/one_line.h"
#include "engine/case_reader.h"
#include "engine/case_codes.h"
#include "engine/result_cache.h"

namespace quillon::batch {
namespace {

constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxRowBytes = std::size_t{16} << 20;
// Far more columns than a CSV file of cases has, and few enough that the header's names stay
// small in memory. A statistics file's variables have their own limit, kMaxStatVariables.
constexpr std::size_t kMaxHeaderColumns = 65536;

// The input columns the tool reads, in this order.
enum Column { kId, kGender, kAgeBand, kAge, kRawScore, kLevel, kNotes, kColumnCount };
static_assert(int{kColumnCount} == int{study::kInputFieldCount} && int{kNotes} == int{study::kNotesField});
constexpr const auto& kColumnNames = study::kInputFieldNames;

const std::vector<std::string> kOutputColumns = [] {
  std::vector<std::string> names;
  for (const study::ScoredColumn& c : study::kScoredColumns) names.push_back(c.name);
  return names;
}();
const std::vector<std::string> kTableColumns(std::begin(kTableFields), std::end(kTableFields));

std::vector<std::string> NoteLines(std::string_view notes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const char c = notes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);  // an empty last line does not count
  return lines;
}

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
const ScoredText& Scored(Cell cell, int score, IntervalLevel level) {
  static std::array<std::optional<ScoredText>, kResultCount> texts;
  std::optional<ScoredText>& slot = texts[ResultIndex(cell, score, level)];
  if (!slot) {
    ScoredText t;
    t.scored = CachedScore(cell, score, level);
    t.score = std::to_string(score);
    t.level = std::to_string(Percent(level));
    t.count_below = std::to_string(static_cast<long>(t.scored.count_below));
    t.count_at = std::to_string(static_cast<long>(t.scored.count_at));
    t.cell_n = std::to_string(t.scored.cell_n);
    t.pr = FormatFixed(t.scored.pr, 0, 4, '.');
    t.lower = FormatFixed(t.scored.lower * 100, 0, 4, '.');
    t.upper = FormatFixed(t.scored.upper * 100, 0, 4, '.');
    slot = std::move(t);
  }
  return *slot;
}

class Scorer {
 public:
  Scorer(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
         std::string input_name)
      : out_(out), writer_(out, options), report_(report), options_(options), errors_(errors),
        input_name_(std::move(input_name)), scorer_(options.codes) {
    wanted_.fill(-1);
  }

  // Only the fields of the known columns are kept, so a row costs memory for those alone.
  void OnField(std::string_view field) {
    if (failed_) return;
    const std::size_t index = field_count_++;
    // A line's bytes: its fields and the delimiters between them, not its line end.
    row_bytes_ += field.size() + (index > 0 ? 1 : 0);
    if ((field.size() > kMaxFieldBytes || row_bytes_ > kMaxRowBytes) && !CheckSizes(field.size()))
      return;
    if (!header_done_) {
      if (variables_ == nullptr && header_.size() == kMaxHeaderColumns) {
        Fail("the header row has more than 65,536 columns; this does not look like a CSV file of "
             "cases");
        return;
      }
      header_.emplace_back(field);
      return;
    }
    if (options_.keep_columns && index < kept_.size()) {
      kept_[index].assign(field.data(), field.size());
      kept_number_[index] = false;
    }
    if (index < column_at_.size())
      for (int c = column_at_[index]; c >= 0; c = next_column_[c]) {
        if (c == kNotes && report_ == nullptr) continue;  // notes serve the report alone
        fields_[c].assign(field.data(), field.size());
        present_[c] = true;
        typed_[c] = false;
        shown_number_[c] = false;
      }
  }

  // A cell of a statistics file: its shown text serves the echoes and kept columns, its value the
  // reading. The value's texts must live until the row ends.
  void OnCell(const StatCell& cell) {
    const std::size_t index = field_count_;
    OnField(cell.display);
    if (failed_ || !header_done_) return;
    if (options_.keep_columns && index < kept_.size()) {
      kept_number_[index] = cell.display_is_number;
      StoredValue& stored = kept_stored_[index];
      stored.number = cell.stored_number;
      stored.tag = cell.stored_tag;
      stored.text.assign(cell.stored_text.data(), cell.stored_text.size());
    }
    if (index < column_at_.size())
      for (int c = column_at_[index]; c >= 0; c = next_column_[c])
        if (present_[c]) {
          values_[c] = cell.value;
          typed_[c] = true;
          shown_number_[c] = cell.display_is_number;
        }
  }

  // Describes the input as a statistics file's variables rather than a CSV header: the messages
  // name variables, and list them with their labels where a field is not found.
  void SetVariables(const std::vector<StatVariable>& variables) {
    variables_ = &variables;
  }

  // Whether the text being fed holds any byte outside ASCII: rows read wholly from ASCII text need
  // no UTF-8 check.
  void SetChunkIsAscii(bool ascii) {
    chunk_ascii_ = ascii;
    if (!ascii) row_may_be_invalid_ = true;
  }

  void OnRowEnd() {
    if (!failed_) {
      ++records_;
      if (!header_done_)
        ReadHeader();
      else
        ScoreRow();
    }
    row_may_be_invalid_ = !chunk_ascii_;
    header_.clear();
    present_.fill(false);
    field_count_ = 0;
    row_bytes_ = 0;
  }

  // Limits on what one row may hold: `open_field` is the length of a field still being read.
  bool CheckSizes(std::size_t open_field) {
    if (failed_) return false;
    const std::size_t delimiter = field_count_ > 0 && open_field > 0 ? 1 : 0;
    if (open_field <= kMaxFieldBytes && row_bytes_ + delimiter + open_field <= kMaxRowBytes) return true;
    const std::string where =
        header_done_ ? "data row " + std::to_string(rows_ + 1) : std::string("the header row");
    if (open_field > kMaxFieldBytes) {
      Fail(where + " has a field longer than 1 MiB (1,048,576 bytes); this does not look like a "
                   "CSV file of cases");
      return false;
    }
    if (row_bytes_ + delimiter + open_field > kMaxRowBytes) {
      Fail(where + " is longer than 16 MiB (16,777,216 bytes); this does not look like a CSV file "
                   "of cases");
      return false;
    }
    return true;
  }

  bool failed() const { return failed_; }
  bool write_failed() const { return write_failed_; }
  bool header_done() const { return header_done_; }
  long rows() const { return rows_; }
  long refused() const { return refused_; }
  const std::string& first_refusal() const { return first_refusal_; }

  void Fail(const std::string& message) {
    errors_ << OneLine("quillon-batch: " + input_name_ + ": " + message) << "\n";
    failed_ = true;
  }

 private:
  // "Its variables: pid \"Probandennummer\", geschl \"Geschlecht\", …": for a statistics file whose
  // variables lack a field.
  std::string VariableList() const {
    if (variables_ == nullptr) return {};
    std::string list = " Its variables: ";
    const std::size_t shown = std::min<std::size_t>(variables_->size(), 40);
    for (std::size_t i = 0; i < shown; ++i) {
      const StatVariable& v = (*variables_)[i];
      if (i) list += ", ";
      list += Quoted(SanitizedUtf8(v.name));
      if (!v.label.empty()) list += " \"" + Quoted(SanitizedUtf8(v.label)) + "\"";
    }
    if (shown < variables_->size())
      list += " and " + WithThousands(static_cast<long long>(variables_->size() - shown)) + " more";
    return list + ".";
  }

  void ReadHeader() {
    const bool stat = variables_ != nullptr;
    const study::ColumnNames table{header_, stat, [this] { return VariableList(); }};
    study::ColumnMap map;
    if (auto problem = study::MapColumns(table, options_.column_for, options_.level_given, map))
      return Fail(*problem);
    for (int c = 0; c < kColumnCount; ++c) wanted_[c] = map[c];
    header_fields_ = field_count_;
    // For each header index, the columns read from it (one field may serve two, as id and age).
    column_at_.assign(header_fields_, -1);
    next_column_.fill(-1);
    for (int c = kColumnCount - 1; c >= 0; --c)
      if (wanted_[c] >= 0) {
        next_column_[c] = column_at_[static_cast<std::size_t>(wanted_[c])];
        column_at_[static_cast<std::size_t>(wanted_[c])] = c;
      }
    header_done_ = true;
    std::vector<std::string> columns;
    if (options_.keep_columns) {
      kept_.resize(header_fields_);
      kept_number_.assign(header_fields_, false);
      if (stat) kept_stored_.resize(header_fields_);
      // Every name unique in any case, in every output format: a name taken by an output column
      // gets the prefix, and one taken before gets _2, _3, ... (pr and input_pr: input_pr and
      // input_pr_2).
      std::set<std::string> taken;
      for (const std::string& c : kOutputColumns) taken.insert(c);
      for (const std::string& h : header_) {
        std::string name = SanitizedUtf8(h);
        if (std::find(kOutputColumns.begin(), kOutputColumns.end(), Normalized(name)) != kOutputColumns.end())
          name = kKeptColumnPrefix + name;
        std::string unique = name;
        for (int n = 2; taken.count(AsciiLowered(unique)); ++n) unique = name + "_" + std::to_string(n);
        taken.insert(AsciiLowered(unique));
        columns.push_back(std::move(unique));
      }
    }
    columns.insert(columns.end(), kOutputColumns.begin(), kOutputColumns.end());
    row_.resize(columns.size());
    // The writer keeps pointers to the variables, which live as long as the reading.
    static const std::vector<StatVariable> kNoVariables;
    writer_.Header(std::move(columns), options_.keep_columns && stat ? *variables_ : kNoVariables);
    CheckWritten();
  }

 public:
  // A write that failed ends the run at once; the caller tells why. An output that cannot take
  // the table (a sheet's row limit) is told here.
  void CheckWritten() {
    if (!writer_.error().empty() && !failed_) {
      errors_ << OneLine("quillon-batch: " + writer_.error()) << "\n";
      failed_ = true;
    }
    if (out_ && (report_ == nullptr || *report_)) return;
    write_failed_ = true;
    failed_ = true;
  }

  // The end of the input: a workbook or data file is written out now.
  bool FinishOutput() {
    if (failed_) return false;
    writer_.Finish();
    CheckWritten();
    if (!failed_)
      for (const std::string& note : writer_.notes()) errors_ << OneLine("quillon-batch: note: " + note) << "\n";
    return !failed_;
  }

 private:

  std::string_view Value(Column c) const {
    return present_[c] ? std::string_view(fields_[c]) : std::string_view();
  }

  // The row's reason for refusal, or empty. Fills in the cell, score and level when it passes.
  // The row's fields as the case reader takes them: a statistics file's values, a CSV's texts.
  CaseFields RowFields() const {
    const auto field = [this](Column c) {
      if (wanted_[c] < 0) return CaseValue();
      return present_[c] && typed_[c] ? values_[c] : CaseValue::Text(Value(c));
    };
    return {field(kGender), field(kAgeBand), field(kAge), field(kLevel), field(kRawScore)};
  }

  // The row's reason for refusal, or empty; read_ holds what was read and scored.
  std::string Check(const CaseFields& fields) {
    read_ = nullptr;
    // Whether every field kept is valid UTF-8 is settled first: every echo depends on it, whatever
    // the reason the row is refused for.
    int invalid_column = -1;
    if (row_may_be_invalid_)
      for (int c = 0; c < kColumnCount && invalid_column < 0; ++c)
        if (present_[c] && !IsValidUtf8(fields_[c])) invalid_column = c;
    row_valid_utf8_ = invalid_column < 0;
    if (field_count_ < header_fields_)
      return "the row has " + std::to_string(field_count_) + " fields; the header row has " +
             std::to_string(header_fields_);
    if (field_count_ > header_fields_)
      return "the row has " + std::to_string(field_count_) + " fields; the header row has only " +
             std::to_string(header_fields_);
    if (invalid_column >= 0)
      return std::string(kColumnNames[invalid_column]) + ": holds bytes that are not valid " +
             EncodingName(encoding_) + " (see --encoding)";
    read_ = &scorer_.Score(fields, options_.level);
    return read_->error;
  }

  void ScoreRow() {
    ++rows_;
    row_valid_utf8_ = true;
    const CaseFields fields = RowFields();
    const std::string error = Check(fields);
    static const study::ScoredRow kUnread;
    const study::ScoredRow& read = read_ ? *read_ : kUnread;
    const std::optional<Gender>& gender = read.gender;
    const std::optional<AgeBand>& band = read.band;
    const std::optional<IntervalLevel>& level = read.level;

    // Echoes are the fields themselves, or their repaired UTF-8 when the row holds bad bytes.
    auto echo = [this](std::string_view field, std::string& repaired) -> std::string_view {
      if (row_valid_utf8_) return field;
      repaired = SanitizedUtf8(field);
      return repaired;
    };
    std::string id_text, gender_text, band_text, raw_text;
    if (!present_[kId]) id_text = std::to_string(rows_);
    const std::string_view id = present_[kId] ? echo(fields_[kId], id_text) : std::string_view(id_text);
    const std::string_view gender_echo =
        gender ? std::string_view(kGenderNames[Index(*gender)]) : echo(Value(kGender), gender_text);
    // The echo rule (study/echo.h): the age band shows the age where the band comes from it.
    const bool band_column = scorer_.reader().BandComesFromAgeBand(fields);
    const std::string_view band_echo =
        band ? std::string_view(kAgeBandNames[Index(*band)])
             : echo(band_column ? Value(kAgeBand) : Value(kAge), band_text);
    const std::string_view raw_echo = echo(Value(kRawScore), raw_text);

    // The input columns first when they are kept: as many as the header names, repaired where the
    // row holds bad bytes.
    std::size_t at = 0;
    if (options_.keep_columns) {
      kept_echo_.resize(kept_.size());
      for (std::size_t i = 0; i < kept_.size(); ++i) {
        const std::string_view value = i < field_count_ ? std::string_view(kept_[i]) : std::string_view();
        Field& field = row_[at++];
        if (i < field_count_ && kept_number_[i])
          field = Field::Number(value);
        else
          field = Field::Text(row_may_be_invalid_ && !IsValidUtf8(value)
                                  ? std::string_view(kept_echo_[i] = SanitizedUtf8(value))
                                  : value);
        if (i < kept_stored_.size()) field.stored = &kept_stored_[i];
      }
    }
    Field* row = row_.data() + at;
    for (std::size_t i = 0; i < 13; ++i) row[i] = Field::Null();
    row[0] = Field::Text(id);
    row[1] = Field::Text(gender_echo);
    row[2] = Field::Text(band_echo);
    // A raw score a statistics file held as a number is echoed as one (12, not "12").
    row[3] = shown_number_[kRawScore] && present_[kRawScore] ? Field::Number(raw_echo) : Field::Text(raw_echo);
    if (!error.empty()) {
      ++refused_;
      const std::string reason = SanitizedUtf8(error);
      if (first_refusal_.empty()) first_refusal_ = "data row " + std::to_string(rows_) + ": " + reason;
      const std::string level_echo =
          level ? std::to_string(Percent(*level)) : SanitizedUtf8(Value(kLevel));
      row[5] = level ? Field::Number(level_echo) : Field::Text(level_echo);
      row[12] = Field::Text(reason);
      writer_.Row(row_.data(), row_.size());
      if (report_) WriteRefusal(id, reason);
      CheckWritten();
      return;
    }
    const ScoredText& t = Scored({*gender, *band}, read.score, *level);
    row[4] = Field::Number(t.score);
    row[5] = Field::Number(t.level);
    row[6] = Field::Number(t.count_below);
    row[7] = Field::Number(t.count_at);
    row[8] = Field::Number(t.cell_n);
    row[9] = Field::Number(t.pr);
    row[10] = Field::Number(t.lower);
    row[11] = Field::Number(t.upper);
    writer_.Row(row_.data(), row_.size());
    if (report_) WriteReport(id, t.scored);
    CheckWritten();
  }

  // "Case: P001 (data row 3)": the line that ties a report entry to its row.
  std::string CaseLine(std::string_view id) const {
    return "Case: " + OneLine(id) + " (data row " + std::to_string(rows_) + ")";
  }

  void WriteRefusal(std::string_view id, const std::string& reason) {
    if (reports_ > 0)
      for (const std::string& line : ReportSeparator()) *report_ << line << "\r\n";
    *report_ << CaseLine(id) << " refused: " << reason << "\r\n";
    ++reports_;
  }

  // An entry: the separator after an earlier entry, the case line, then the report as the first
  // in a results window.
  void WriteReport(std::string_view id, const ScoredCase& scored) {
    ReportSettings settings;
    settings.summary = options_.summary;
    settings.notes = NoteLines(SanitizedUtf8(Value(kNotes)));
    settings.results_empty = true;
    const ReportInputs inputs = MakeReportInputs(scored, settings);
    if (reports_ > 0)
      for (const std::string& line : ReportSeparator()) *report_ << line << "\r\n";
    *report_ << CaseLine(id) << "\r\n";
    for (const std::string& line : ComposeReport(inputs)) *report_ << line << "\r\n";
    ++reports_;
  }

 public:
  Encoding encoding_ = Encoding::kUtf8;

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

// The delimiter is the one of comma, semicolon and tab that the header row holds most of,
// outside quotes; a comma when it holds none.
unsigned char DetectDelimiter(std::string_view first_line) {
  std::size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : first_line) {
    // A doubled quote inside a quoted name flips the state twice, which leaves it as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const unsigned char delimiters[3] = {',', ';', '\t'};
  // max_element returns the first of equal counts, so a tie goes to the comma, then the semicolon.
  // "id;raw_score;notes" counts 0, 2, 0 and gives the semicolon.
  return delimiters[std::max_element(counts, counts + 3) - counts];
}

// "12,345 rows, 98,765 rows/s, 45%" on a terminal, at most ten times a second, once a run has
// taken a second; cleared at the end.
class Progress {
 public:
  Progress(std::ostream& errors, const Options& options)
      : errors_(errors), enabled_(options.progress && !options.quiet), size_(options.input_size),
        start_(std::chrono::steady_clock::now()) {}

  void Update(long rows, std::uint64_t bytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // Waiting a full second also keeps the division by seconds below away from zero.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    errors_ << '\r' << WithThousands(rows) << " rows, "
            << WithThousands(static_cast<long long>(rows / seconds)) << " rows/s";
    // Whole-number division: 450 of 1,000 bytes shows 45%. The cap holds if more bytes arrive than
    // the stated size.
    if (size_ > 0) errors_ << ", " << std::min<std::uint64_t>(100, bytes * 100 / size_) << '%';
    // The escape sequence erases to the end of the line, so a shorter text leaves no tail of a
    // longer one.
    errors_ << "\x1b[K" << std::flush;
    shown_ = true;
  }

  ~Progress() {
    if (shown_) errors_ << "\r\x1b[K" << std::flush;
  }

 private:
  std::ostream& errors_;
  bool enabled_;
  std::uint64_t size_;
  std::chrono::steady_clock::time_point start_, last_{};
  bool shown_ = false;
};

// The end of a run that read its input whole: the output completed, the refused rows summed up.
int Outcome(Scorer& scorer, const Options& options, std::ostream& errors, const std::string& input_name) {
  if (!scorer.FinishOutput()) return kFailed;
  if (scorer.refused() == 0) return kAllScored;
  if (!options.quiet)
    errors << OneLine("quillon-batch: " + input_name + ": " + WithThousands(scorer.refused()) +
                      " of " + WithThousands(scorer.rows()) + " rows refused; the first is " +
                      scorer.first_refusal())
           << "\n";
  return kSomeRefused;
}

}  // namespace

HeaderRow ReadHeaderRow(std::string_view head, const Options& options) {
  const Encoding* declared = options.encoding ? &*options.encoding : nullptr;
  Utf8Transcoder transcoder(declared);
  std::string text;
  transcoder.Feed(head, text);
  HeaderRow header;
  header.delimiter = options.delimiter ? *options.delimiter
                                       : static_cast<char>(DetectDelimiter(
                                             std::string_view(text).substr(0, text.find_first_of("\r\n"))));
  header.encoding = EncodingName(transcoder.encoding());
  // The first row's fields, and nothing after it.
  struct Sink {
    std::vector<std::string>* columns;
    bool done = false;
    void OnField(std::string_view field) {
      if (!done) columns->push_back(SanitizedUtf8(field));
    }
    void OnRowEnd() { done = true; }
  } sink{&header.columns};
  CsvReader reader(header.delimiter);
  reader.Feed(text, sink);
  if (!sink.done) reader.Finish(sink);
  return header;
}

int ScoreCsv(std::istream& in, std::ostream& out, std::ostream* report, const Options& options,
             std::ostream& errors, const std::string& input_name) {
  Scorer scorer(out, report, options, errors, input_name);
  Progress progress(errors, options);
  const Encoding* declared = options.encoding ? &*options.encoding : nullptr;
  Utf8Transcoder transcoder(declared);
  std::optional<CsvReader> reader;
  std::vector<char> buffer(1 << 16);
  std::string text;
  std::uint64_t bytes_read = 0;
  auto parse = [&](std::string_view chunk) {
    if (!reader) {
      reader.emplace(options.delimiter ? *options.delimiter
                                       : static_cast<char>(DetectDelimiter(
                                             chunk.substr(0, chunk.find_first_of("\r\n")))));
      scorer.encoding_ = transcoder.encoding();
    }
    scorer.SetChunkIsAscii(IsAscii(chunk));
    reader->Feed(chunk, scorer);
    // The field still being read must not outgrow the limits before it ends.
    return scorer.CheckSizes(reader->open_field_size());
  };
  while (!scorer.failed()) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    bytes_read += got;
    text.clear();
    transcoder.Feed({buffer.data(), got}, text);
    if (!text.empty() && !parse(text)) return kFailed;
    progress.Update(scorer.rows(), bytes_read);
  }
  if (scorer.failed()) return kFailed;
  text.clear();
  transcoder.Finish(text);
  if (!text.empty() && !parse(text)) return kFailed;
  if (in.bad()) {
    scorer.Fail("read error");
    return kFailed;
  }
  if (reader && !reader->Finish(scorer)) {
    scorer.Fail("unbalanced quotes: a quoted field opened after data row " +
                std::to_string(scorer.rows()) + " is never closed, so the file ends inside it");
    return kFailed;
  }
  if (scorer.failed()) return kFailed;
  if (!scorer.header_done()) {
    scorer.Fail("the file is empty: a header row naming the columns is needed");
    return kFailed;
  }
  if (scorer.rows() == 0) {
    scorer.Fail("the file has a header row but no data rows");
    return kFailed;
  }
  return Outcome(scorer, options, errors, input_name);
}

int ScoreStatFile(const std::string& path, InputFormat format, std::ostream& out,
                  std::ostream* report, const Options& options, std::ostream& errors,
                  const std::string& input_name) {
  Scorer scorer(out, report, options, errors, input_name);
  Progress progress(errors, options);
  // The variables stand for the header row, each case for a data row.
  class Sink : public StatRowSink {
   public:
    Sink(Scorer& scorer, Progress& progress, const Options& options)
        : scorer_(scorer), progress_(progress), size_(options.input_size) {}
    void OnVariables(const std::vector<StatVariable>& variables) override {
      variables_ = variables;
      scorer_.SetVariables(variables_);
      scorer_.SetChunkIsAscii(false);
      for (const StatVariable& v : variables_) scorer_.OnField(v.name);
      scorer_.OnRowEnd();
    }
    bool OnRow(const StatCell* cells, std::size_t count) override {
      if (scorer_.failed()) return false;
      for (std::size_t i = 0; i < count; ++i) scorer_.OnCell(cells[i]);
      scorer_.OnRowEnd();
      return !scorer_.failed();
    }
    void OnProgress(double share) override {
      progress_.Update(scorer_.rows(), static_cast<std::uint64_t>(share * static_cast<double>(size_)));
    }

   private:
    Scorer& scorer_;
    Progress& progress_;
    std::uint64_t size_;
    std::vector<StatVariable> variables_;
  } sink(scorer, progress, options);
  const std::optional<std::string> problem = ReadStatFile(path, format, sink);
  if (scorer.failed()) return kFailed;
  if (problem) {
    scorer.Fail(*problem);
    return kFailed;
  }
  if (!scorer.header_done()) return kFailed;
  if (scorer.rows() == 0) {
    scorer.Fail("the file holds no cases");
    return kFailed;
  }
  return Outcome(scorer, options, errors, input_name);
}

int WriteNormTable(std::ostream& out, const Options& options, std::ostream& errors) {
  TableWriter writer(out, options);
  writer.Header(kTableColumns);
  for (const NormTableRow& r : NormTableRows(options.level_given ? std::optional(options.level) : std::nullopt)) {
    const ScoredText& t = Scored(r.cell, r.score, r.level);
    // These ten fields must keep the order of the header's columns, and the count passed to Row
    // must match them.
    const Field row[10] = {Field::Text(kGenderNames[Index(r.cell.gender)]),
                           Field::Text(kAgeBandNames[Index(r.cell.age_band)]),
                           Field::Number(t.score),       Field::Number(t.level),
                           Field::Number(t.count_below), Field::Number(t.count_at),
                           Field::Number(t.cell_n),      Field::Number(t.pr),
                           Field::Number(t.lower),       Field::Number(t.upper)};
    writer.Row(row, 10);
  }
  writer.Finish();
  // Read after Finish, so that an error raised while completing the output is seen as well.
  if (writer.error().empty()) return kAllScored;
  errors << OneLine("quillon-batch: " + writer.error()) << "\n";
  return kFailed;
}

}  // namespace quillon::batch
