#include "io/table_scorer.h"

#include <algorithm>
#include <charconv>
#include <set>

#include "engine/case_vocabulary.h"
#include "engine/report.h"
#include "engine/result_cache.h"
#include "text/ascii_case.h"
#include "text/number_format.h"
#include "text/one_line.h"

namespace quillon::batch {
namespace {

constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxRowBytes = std::size_t{16} << 20;
// Far more columns than a CSV file of cases has, and few enough that the header's names stay
// small in memory. A statistics file's variables have their own limit, kMaxStatVariables.
constexpr std::size_t kMaxHeaderColumns = 65536;

const std::vector<std::string> kOutputColumns = [] {
  std::vector<std::string> names;
  for (const study::ScoredColumn& c : study::kScoredColumns) names.push_back(c.name);
  return names;
}();
}  // namespace

void TableScorer::OnField(std::string_view field) {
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
  // A kept field is copied once: the columns read from it see that copy, which lasts the row.
  std::string_view kept;
  const bool keeps = options_.keep_columns && index < kept_.size();
  if (keeps) {
    kept_[index].assign(field.data(), field.size());
    kept_number_[index] = false;
    kept = kept_[index];
  }
  if (index < column_at_.size())
    for (int c = column_at_[index]; c >= 0; c = next_column_[c]) {
      if (c == kNotes && reports_.empty()) continue;  // notes serve the reports and sheets alone
      if (keeps) {
        field_[c] = kept;
      } else {
        fields_[c].assign(field.data(), field.size());
        field_[c] = fields_[c];
      }
      present_[c] = true;
      typed_[c] = false;
      shown_number_[c] = false;
    }
}

void TableScorer::OnCell(const StatCell& cell) {
  const std::size_t index = field_count_;
  OnField(cell.display);
  if (failed_ || !header_done_) return;
  if (options_.keep_columns && index < kept_.size()) {
    kept_number_[index] = cell.display_is_number;
    StoredValue& stored = kept_stored_[index];
    stored.number = cell.stored_number;
    stored.tag = cell.stored_tag;
    // A number's stored text is empty, as it was the row before: most cells need no call.
    if (!cell.stored_text.empty() || !stored.text.empty()) stored.text.assign(cell.stored_text.data(), cell.stored_text.size());
  }
  if (index < column_at_.size())
    for (int c = column_at_[index]; c >= 0; c = next_column_[c])
      if (present_[c]) {
        values_[c] = cell.value;
        typed_[c] = true;
        shown_number_[c] = cell.display_is_number;
      }
}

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
  row_may_be_invalid_ = !chunk_ascii_;
  header_.clear();
  present_.fill(false);
  field_count_ = 0;
  row_bytes_ = 0;
}

bool TableScorer::CheckSizes(std::size_t open_field) {
  if (failed_) return false;
  const std::size_t delimiter = field_count_ > 0 && open_field > 0 ? 1 : 0;
  if (open_field <= kMaxFieldBytes && row_bytes_ + delimiter + open_field <= kMaxRowBytes) return true;
  const std::string where =
      header_done_ ? "data row " + std::to_string(run_.rows() + 1) : std::string("the header row");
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
  errors_ << OneLine(options_.message_prefix + (input_name_.empty() ? "" : input_name_ + ": ") + message) << "\n";
  failed_ = true;
}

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
  for (int c = kColumnCount - 1; c >= 0; --c)
    if (wanted_[c] >= 0) {
      next_column_[c] = column_at_[static_cast<std::size_t>(wanted_[c])];
      column_at_[static_cast<std::size_t>(wanted_[c])] = c;
    }
  header_done_ = true;
  NoteNumberTextsWanted();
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
      for (int n = 2; taken.count(key(unique)); ++n) unique = name + "_" + std::to_string(n);
      taken.insert(key(unique));
      kept_names_.push_back(unique);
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

void TableScorer::NoteNumberTextsWanted() {
  number_texts_wanted_.clear();
  const bool texts_kept = options_.keep_columns && options_.format != Format::kSav && options_.format != Format::kDta;
  if (variables_ == nullptr || !reports_.empty() || texts_kept) return;
  // A text left unmade changes the length the row's limit counts: only where no row of the file
  // can come near the limit with every text made (a number's at most 64 bytes, a text's four
  // times its width once converted, a label its own; a long text of Stata's has no bound).
  std::size_t most = variables_->size();
  for (const StatVariable& v : *variables_) {
    if (v.long_text) return;
    std::size_t shown = std::max<std::size_t>(64, 4 * v.width);
    for (const StatValueLabel& label : v.value_labels) shown = std::max(shown, label.label.size());
    most += shown;
    if (most > kMaxRowBytes) return;
  }
  std::vector<unsigned char> wanted(header_fields_);
  for (std::size_t i = 0; i < header_fields_; ++i) wanted[i] = column_at_[i] >= 0;
  if (std::find(wanted.begin(), wanted.end(), 0) != wanted.end()) number_texts_wanted_ = std::move(wanted);
}

void TableScorer::CheckWritten() {
  if (!writer_.error().empty() && !failed_) {
    errors_ << OneLine(options_.message_prefix + writer_.error()) << "\n";
    failed_ = true;
  }
  if (out_ && (report_ == nullptr || *report_)) return;
  write_failed_ = true;
  failed_ = true;
}

bool TableScorer::FinishOutput() {
  if (failed_) return false;
  writer_.Finish();
  CheckWritten();
  if (!failed_) {
    for (const std::string& note : writer_.notes()) errors_ << OneLine(options_.message_prefix + "note: " + note) << "\n";
    if (!repaired_.empty()) {
      std::string names;
      for (const std::string& n : repaired_) names += (names.empty() ? "" : ", ") + n;
      errors_ << OneLine(options_.message_prefix + "note: texts of " + names + " hold bytes that are not valid " +
                         EncodingName(encoding_) + " (" +
                         (declared_encoding_.empty() ? std::string(options_.words->encoding_hint) : declared_encoding_) +
                         "); each such byte is written as U+FFFD")
              << "\n";
    }
  }
  return !failed_;
}

std::string_view TableScorer::Value(Column c) const {
  return present_[c] ? field_[c] : std::string_view();
}

const study::RunFields& TableScorer::RowFields() {
  // Only the columns the header has change from row to row; the others stay absent.
  for (int c = 0; c < kColumnCount; ++c) {
    if (wanted_[c] < 0) continue;
    study::RunValue& f = run_fields_[c];
    if (c == kId && !present_[c]) {
      f = study::RunValue();  // a short row's id: the row's number stands in
    } else if (present_[c] && typed_[c]) {
      f.value = values_[c];
      f.shown = field_[c];
      f.shown_is_number = shown_number_[c];
    } else {
      f.value = CaseValue::Text(Value(static_cast<Column>(c)));
      f.shown.reset();
      f.shown_is_number = false;
    }
  }
  return run_fields_;
}

std::string TableScorer::Check() {
  // Whether every field kept is valid UTF-8 is settled first: every echo depends on it, whatever
  // the reason the row is refused for.
  int invalid_column = -1;
  if (row_may_be_invalid_)
    for (int c = 0; c < kColumnCount && invalid_column < 0; ++c)
      if (present_[c] && !IsValidUtf8(field_[c])) invalid_column = c;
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
  return {};
}

void TableScorer::ScoreRow() {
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
      else if (row_may_be_invalid_ && !IsValidUtf8(value)) {
        field = Field::Text(kept_echo_[i] = SanitizedUtf8(value));
        if (i < kept_names_.size()) repaired_.insert(kept_names_[i]);
      } else {
        field = Field::Text(value);
      }
      if (i < kept_stored_.size()) field.stored = &kept_stored_[i];
    }
  }
  run_.Row(RowFields(), Check(), row_may_be_invalid_);
}

#if QUILLON_STAT_FILES
const TableScorer::ScoredValues& TableScorer::ValuesOf(const study::RunRow& r) {
  const study::ScoredRow& scored = *r.scored;
  if (scored_values_.empty()) scored_values_.resize(kResultCount);
  std::optional<ScoredValues>& slot =
      scored_values_[ResultIndex({*scored.gender, *scored.band}, scored.score, *scored.level)];
  if (!slot) {
    const study::ScoredText& t = *r.texts;
    ScoredValues v{};
    std::size_t i = 0;
    for (const std::string* text : {&t.score, &t.count_below, &t.count_at, &t.cell_n, &t.pr, &t.lower, &t.upper})
      std::from_chars(text->data(), text->data() + text->size(), v[i++]);
    slot = v;
  }
  return *slot;
}
#endif

void TableScorer::Row(const study::RunRow& r) {
  Field* row = row_.data() + (options_.keep_columns ? kept_.size() : 0);
  for (std::size_t i = 0; i < study::kScoredColumnCount; ++i) row[i] = Field::Null();
  row[0] = Field::Text(r.id.text);
  row[1] = Field::Text(r.gender.text);
  row[2] = Field::Text(r.age_band.text);
  // A raw score a statistics file held as a number is echoed as one (12, not "12").
  row[3] = r.raw_score.number ? Field::Number(r.raw_score.text) : Field::Text(r.raw_score.text);
  row[5] = r.scored->level ? Field::Number(r.level.text) : Field::Text(r.level.text);
  if (r.refused()) {
    row[12] = Field::Text(r.reason);
  } else {
    const study::ScoredText& t = *r.texts;
#if QUILLON_STAT_FILES
    // Text outputs take a number's text alone.
    const bool text_output = options_.format == Format::kCsv || options_.format == Format::kJsonl;
    const ScoredValues* v = text_output ? nullptr : &ValuesOf(r);
    const auto number = [v](const std::string& text, std::size_t i) {
      return v ? Field::Number(text, (*v)[i]) : Field::Number(text);
    };
#else
    // Text outputs alone, which take a number's text.
    const auto number = [](const std::string& text, std::size_t) { return Field::Number(text); };
#endif
    row[4] = number(t.score, 0);
    row[6] = number(t.count_below, 1);
    row[7] = number(t.count_at, 2);
    row[8] = number(t.cell_n, 3);
    row[9] = number(t.pr, 4);
    row[10] = number(t.lower, 5);
    row[11] = number(t.upper, 6);
  }
  writer_.Row(row_.data(), row_.size());
  CheckWritten();
}

}  // namespace quillon::batch
