/*
 * Turns a stream of fields and row ends into output rows and, where a report stream is given,
 * report entries. The first row end maps the header to the known columns; a later one checks and
 * scores the fields gathered since the previous one, then writes the row, scored or refused, and
 * its report entry. Fields must come in column order before their OnRowEnd, and SetVariables
 * before the header of a statistics file. The first failure sets failed_, after which fields and
 * rows are ignored and FinishOutput returns false.
 */
#include "batch/table_scorer.h"

#include <algorithm>
#include <set>

#include "engine/case_vocabulary.h"
#include "engine/report.h"
#include "engine/result_cache.h"
#include "text/ascii_case.h"
#include "text/number_format.h"
#include "text/one_line.h"

namespace quillon::batch {
namespace {

// Inclusive: a field of exactly 1,048,576 bytes passes. CheckSizes spells the figure out in its
// message, so the two change together.
constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;
// Delimiters count too, so sixteen fields of the greatest length, with fifteen delimiters between
// them, are already 15 bytes too long.
constexpr std::size_t kMaxRowBytes = std::size_t{16} << 20;
// Far more columns than a CSV file of cases has, and few enough that the header's names stay
// small in memory. A statistics file's variables have their own limit, kMaxStatVariables.
constexpr std::size_t kMaxHeaderColumns = 65536;

// The names stand in the order of study::kScoredColumns, while ScoreRow fills the same columns by
// number, row[0] to row[12]. A column moved or added there needs the same change in ScoreRow.
const std::vector<std::string> kOutputColumns = [] {
  std::vector<std::string> names;
  for (const study::ScoredColumn& c : study::kScoredColumns) names.push_back(c.name);
  return names;
}();
// Splits at CR, LF or CR LF and keeps empty lines between others: "a\r\n\r\nb\n" gives "a", "" and
// "b".
std::vector<std::string> NoteLines(std::string_view notes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const char c = notes[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      // CR LF is one line end; without this step its LF would add an empty line.
      if (c == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);  // an empty last line does not count
  return lines;
}

}  // namespace

// Fills a result's slot on its first request and hands out the same texts from then on. The array
// is static, so the reference stays good until the program ends.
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
    // The bounds are scaled by 100 before formatting and pr is not: a lower of 0.25 is written
    // from 25.
    t.lower = FormatFixed(t.scored.lower * 100, 0, 4, '.');
    t.upper = FormatFixed(t.scored.upper * 100, 0, 4, '.');
    slot = std::move(t);
  }
  return *slot;
}

// Takes the next field of the open row. Its position alone decides where it goes: into header_
// before the header is done, afterwards into the kept columns and the known columns mapped to that
// position. A field past the header's width is only counted, which lets Check refuse the row.
void TableScorer::OnField(std::string_view field) {
  if (failed_) return;
  const std::size_t index = field_count_++;
  // A line's bytes: its fields and the delimiters between them, not its line end.
  row_bytes_ += field.size() + (index > 0 ? 1 : 0);
  // row_bytes_ already includes this field, and CheckSizes would add it again. It is therefore
  // called only once a limit is passed, where it is sure to fail and merely words the message.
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
    // OnCell sets this again after OnField returns; clearing it here keeps an earlier row's flag
    // from lasting.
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

// Stores the shown text through OnField first, then adds the typed value and the stored value. The
// order matters, because OnField clears the flags that are set here.
void TableScorer::OnCell(const StatCell& cell) {
  // Taken before OnField, which advances field_count_.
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

// Keeps a pointer, not a copy, so the vector must outlive the scorer's use of it. A non-null
// pointer also lifts the CSV limit on header columns.
void TableScorer::SetVariables(const std::vector<StatVariable>& variables) {
  variables_ = &variables;
}

void TableScorer::SetFileInfo(const StatFileInfo& info) {
  if (options_.keep_columns) writer_.SetFileInfo(info);
  // --encoding does not apply to a file that declares its encoding: the reason names that one.
  if (!info.declared_encoding.empty()) declared_encoding_ = "the file declares " + SanitizedUtf8(info.declared_encoding);
}

void TableScorer::SetChunkIsAscii(bool ascii) {
  chunk_ascii_ = ascii;
  // Only ever raised here: a row that spans several chunks stays suspect once one of them was not
  // ASCII, even if the next is.
  if (!ascii) row_may_be_invalid_ = true;
}

void TableScorer::OnRowEnd() {
  if (!failed_) {
    ++records_;
    if (!header_done_)
      ReadHeader();
    else
      ScoreRow();
  }
  // The next row may begin in the chunk that ended this one, so it starts out as suspect as that
  // chunk.
  row_may_be_invalid_ = !chunk_ascii_;
  header_.clear();
  // Clearing present_ is what retires the row's values: fields_, values_ and typed_ keep their old
  // contents and are read only where present_ is set.
  present_.fill(false);
  field_count_ = 0;
  row_bytes_ = 0;
}

// Judges the row with a field still open, so an endless field can be stopped before it is
// complete. After "ab" and "cd" row_bytes_ is 5; an open field of 3 bytes makes it 5 + 1 + 3 = 9,
// the length of "ab,cd,xyz".
bool TableScorer::CheckSizes(std::size_t open_field) {
  if (failed_) return false;
  const std::size_t delimiter = field_count_ > 0 && open_field > 0 ? 1 : 0;
  if (open_field <= kMaxFieldBytes && row_bytes_ + delimiter + open_field <= kMaxRowBytes) return true;
  // ScoreRow counts a row only at its end, so the row still being read is rows_ + 1.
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

void TableScorer::Fail(const std::string& message) {
  errors_ << OneLine("quillon-batch: " + input_name_ + ": " + message) << "\n";
  failed_ = true;
}

// Names at most 40 variables: of 45, it lists 40 and ends with "and 5 more". Empty for a CSV file.
std::string TableScorer::VariableList() const {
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

// Runs once, at the first row end, and sizes what later rows rely on: the column chains, the kept
// columns and the output row. A header that cannot be mapped fails the run before anything is
// passed to the writer.
void TableScorer::ReadHeader() {
  const bool stat = variables_ != nullptr;
  const study::ColumnNames table{header_, stat, [this] { return VariableList(); }};
  study::ColumnMap map;
  if (auto problem = study::MapColumns(table, options_.column_for, options_.level_given, *options_.words, map))
    return Fail(*problem);
  for (int c = 0; c < kColumnCount; ++c) wanted_[c] = map[c];
  header_fields_ = field_count_;
  // For each header index, the columns read from it (one field may serve two, as id and age).
  column_at_.assign(header_fields_, -1);
  next_column_.fill(-1);
  // Going from the last column down leaves each chain in rising order. If kId (0) and kAge (3)
  // both read header index 2, 3 is put there first, then 0 in front of it: 0, 3, end.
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
    // Every name unique in any case, in every output format but Stata's, whose names tell case
    // (item and ITEM are two variables there): a name taken by an output column gets the prefix,
    // and one taken before gets _2, _3, ... (pr and input_pr: input_pr and input_pr_2).
    const auto key = [this](const std::string& name) {
      return options_.format == Format::kDta ? name : AsciiLowered(name);
    };
    std::set<std::string> taken;
    for (const std::string& c : kOutputColumns) taken.insert(c);
    for (const std::string& h : header_) {
      std::string name = SanitizedUtf8(h);
      if (std::find(kOutputColumns.begin(), kOutputColumns.end(), Normalized(name)) != kOutputColumns.end())
        name = kKeptColumnPrefix + name;
      std::string unique = name;
      // The number goes on the original name, not on the last attempt, so three columns named item
      // become item, item_2 and item_3.
      for (int n = 2; taken.count(key(unique)); ++n) unique = name + "_" + std::to_string(n);
      taken.insert(key(unique));
      kept_names_.push_back(unique);
      columns.push_back(std::move(unique));
    }
  }
  columns.insert(columns.end(), kOutputColumns.begin(), kOutputColumns.end());
  // Kept columns come first, then the output columns; ScoreRow relies on this layout and width.
  row_.resize(columns.size());
  // The writer keeps pointers to the variables, which live as long as the reading.
  static const std::vector<StatVariable> kNoVariables;
  writer_.Header(std::move(columns), options_.keep_columns && stat ? *variables_ : kNoVariables);
  CheckWritten();
}

// Tells two failures apart: an error the writer words itself is printed here, while a failed
// output or report stream sets write_failed_ and is left for the caller to tell.
void TableScorer::CheckWritten() {
  if (!writer_.error().empty() && !failed_) {
    errors_ << OneLine("quillon-batch: " + writer_.error()) << "\n";
    failed_ = true;
  }
  if (out_ && (report_ == nullptr || *report_)) return;
  write_failed_ = true;
  failed_ = true;
}

// After an earlier failure the writer is not finished at all. Otherwise its notes come out only
// once finishing has succeeded, followed by one note naming the kept columns that had bytes
// repaired.
bool TableScorer::FinishOutput() {
  if (failed_) return false;
  writer_.Finish();
  CheckWritten();
  if (!failed_) {
    for (const std::string& note : writer_.notes()) errors_ << OneLine("quillon-batch: note: " + note) << "\n";
    if (!repaired_.empty()) {
      std::string names;
      for (const std::string& n : repaired_) names += (names.empty() ? "" : ", ") + n;
      errors_ << OneLine("quillon-batch: note: texts of " + names + " hold bytes that are not valid " +
                         EncodingName(encoding_) + " (" +
                         (declared_encoding_.empty() ? std::string(options_.words->encoding_hint) : declared_encoding_) +
                         "); each such byte is written as U+FFFD")
              << "\n";
    }
  }
  return !failed_;
}

// An absent field reads as empty rather than as what an earlier row left. The view points into
// fields_ and holds until that column is assigned again.
std::string_view TableScorer::Value(Column c) const {
  return present_[c] ? std::string_view(fields_[c]) : std::string_view();
}

CaseFields TableScorer::RowFields() const {
  const auto field = [this](Column c) {
    // A column the header lacks gives a default CaseValue, whereas a mapped column that is empty
    // gives an empty text, so the scorer can tell the two apart.
    if (wanted_[c] < 0) return CaseValue();
    return present_[c] && typed_[c] ? values_[c] : CaseValue::Text(Value(c));
  };
  return {field(kGender), field(kAgeBand), field(kAge), field(kLevel), field(kRawScore)};
}

// Applies the checks in order: field count, encoding, then reading and scoring. read_ stays null
// when one of the first two refuses the row.
std::string TableScorer::Check(const CaseFields& fields) {
  read_ = nullptr;
  // Whether every field kept is valid UTF-8 is settled first: every echo depends on it, whatever
  // the reason the row is refused for.
  int invalid_column = -1;
  // Covers only the known columns. Bad bytes in another kept column do not refuse the row;
  // ScoreRow repairs them.
  if (row_may_be_invalid_)
    for (int c = 0; c < kColumnCount && invalid_column < 0; ++c)
      if (present_[c] && !IsValidUtf8(fields_[c])) invalid_column = c;
  row_valid_utf8_ = invalid_column < 0;
  // A wrong count goes before bad bytes, since values in such a row may sit under the wrong
  // columns.
  if (field_count_ < header_fields_)
    return "the row has " + std::to_string(field_count_) + " fields; the header row has " +
           std::to_string(header_fields_);
  if (field_count_ > header_fields_)
    return "the row has " + std::to_string(field_count_) + " fields; the header row has only " +
           std::to_string(header_fields_);
  if (invalid_column >= 0)
    return std::string(kColumnNames[invalid_column]) + ": holds bytes that are not valid " +
           EncodingName(encoding_) + " (" +
           (declared_encoding_.empty() ? std::string(options_.words->encoding_hint) : declared_encoding_) + ")";
  read_ = &scorer_.Score(fields, options_.level);
  return read_->error;
}

void TableScorer::ScoreRow() {
  ++rows_;
  row_valid_utf8_ = true;
  const CaseFields fields = RowFields();
  const std::string error = Check(fields);
  // Stands in when Check refused the row before reading it: gender, band and level are then empty,
  // and the echoes fall back to the fields' own text.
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
  // Declared out here because the echoes are views that may point into these strings, and they are
  // used until the row and its report entry are written.
  std::string id_text, gender_text, band_text, raw_text;
  // Without an id field the row number serves as id; an id that is present but empty stays empty.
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
    // Sized before the loop, so no repaired string moves while the row is being built.
    kept_echo_.resize(kept_.size());
    for (std::size_t i = 0; i < kept_.size(); ++i) {
      const std::string_view value = i < field_count_ ? std::string_view(kept_[i]) : std::string_view();
      Field& field = row_[at++];
      if (i < field_count_ && kept_number_[i])
        field = Field::Number(value);
      else if (row_may_be_invalid_ && !IsValidUtf8(value)) {
        field = Field::Text(kept_echo_[i] = SanitizedUtf8(value));
        if (i < kept_names_.size()) repaired_.insert(kept_names_[i]);
      } else {
        field = Field::Text(value);
      }
      if (i < kept_stored_.size()) field.stored = &kept_stored_[i];
    }
  }
  // Output columns are numbered from here: with three kept columns, row[0] is row_[3].
  Field* row = row_.data() + at;
  // row_ is reused, so the slots are emptied first. A refused row then leaves the score and
  // results null, and a scored row leaves the reason null.
  for (std::size_t i = 0; i < 13; ++i) row[i] = Field::Null();
  row[0] = Field::Text(id);
  row[1] = Field::Text(gender_echo);
  row[2] = Field::Text(band_echo);
  // A raw score a statistics file held as a number is echoed as one (12, not "12").
  row[3] = shown_number_[kRawScore] && present_[kRawScore] ? Field::Number(raw_echo) : Field::Text(raw_echo);
  if (!error.empty()) {
    ++refused_;
    const std::string reason = SanitizedUtf8(error);
    // Only the first refusal is kept; later ones just raise the count.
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
  // An empty error is what allows gender, band and level to be dereferenced here, so nothing may
  // reach this line past a refusal.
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

// The id is forced onto one line because a field may contain line breaks, which would split the
// entry's heading.
std::string TableScorer::CaseLine(std::string_view id) const {
  return "Case: " + OneLine(id) + " (data row " + std::to_string(rows_) + ")";
}

// Counts as an entry like a full report, so whichever entry follows is preceded by a separator.
void TableScorer::WriteRefusal(std::string_view id, const std::string& reason) {
  if (reports_ > 0)
    for (const std::string& line : ReportSeparator()) *report_ << line << "\r\n";
  *report_ << CaseLine(id) << " refused: " << reason << "\r\n";
  ++reports_;
}

void TableScorer::WriteReport(std::string_view id, const ScoredCase& scored) {
  ReportSettings settings;
  settings.summary = options_.summary;
  // Repaired first: Check finds bad bytes in notes only when the row is suspect, and the report's
  // text should be UTF-8 in any case.
  settings.notes = NoteLines(SanitizedUtf8(Value(kNotes)));
  settings.results_empty = true;
  const ReportInputs inputs = MakeReportInputs(scored, settings);
  if (reports_ > 0)
    for (const std::string& line : ReportSeparator()) *report_ << line << "\r\n";
  *report_ << CaseLine(id) << "\r\n";
  for (const std::string& line : ComposeReport(inputs)) *report_ << line << "\r\n";
  ++reports_;
}

}  // namespace quillon::batch
