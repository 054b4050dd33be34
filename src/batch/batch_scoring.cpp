#include "batch/batch_scoring.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <istream>
#include <map>
#include <set>
#include <optional>
#include <ostream>
#include <string_view>
#include <vector>

#include "engine/case_scoring.h"
#include "engine/norm_tables.h"
#include "engine/report.h"
#include "text/number_format.h"
#include "worksheet/metrics_papers.h"

namespace quillon::batch {
namespace {

constexpr std::size_t kMaxFieldBytes = std::size_t{1} << 20;
constexpr std::size_t kMaxRowBytes = std::size_t{16} << 20;

const char* const kOutputHeader =
    "id,gender,age_band,raw_score,score,level,count_below,count_at,cell_n,pr,pr_lower,pr_upper,"
    "error";
const char* const kGenderNames[2] = {"female", "male"};
const char* const kAgeBandNames[3] = {"16-34", "35-54", "55+"};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Lower case, blanks trimmed and inner runs of blanks made one.
std::string Normalized(std::string_view s) {
  std::string out;
  for (char c : Lower(s)) {
    if (c == ' ' || c == '\t') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<Gender> GenderFromText(std::string_view text) {
  const std::string s = Normalized(text);
  if (s == "female" || s == "f") return Gender::kFemale;
  if (s == "male" || s == "m") return Gender::kMale;
  return std::nullopt;
}

std::optional<AgeBand> AgeBandFromText(std::string_view text) {
  const std::string s = Normalized(text);
  if (s == "16-34" || s == "16 - 34 years") return AgeBand::k16To34;
  if (s == "35-54" || s == "35 - 54 years") return AgeBand::k35To54;
  if (s == "55+" || s == "55 and above") return AgeBand::k55AndAbove;
  return std::nullopt;
}

std::string CsvField(std::string_view s) {
  if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

// The four decimals of the CSV, always with a point.
std::string Decimal4(long double value) { return FormatFixed(value, 0, 4, '.'); }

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

class Scorer {
 public:
  Scorer(std::ostream& out, std::ostream* report, const Options& options, std::ostream& errors,
         std::string input_name)
      : out_(out), report_(report), options_(options), errors_(errors),
        input_name_(std::move(input_name)) {}

  // Only the fields of the known columns are kept, so a row costs memory for those alone.
  void OnField(std::string_view field) {
    if (failed_) return;
    const std::size_t index = field_count_++;
    row_bytes_ += field.size() + 1;
    if (!CheckSizes(field.size())) return;
    if (!header_done_) {
      header_.emplace_back(index, std::string(field));
      if (header_.size() > 1 && !IsKnownColumn(header_.back().second)) header_.pop_back();
    } else if (wanted_.count(index)) {
      kept_[index] = std::string(field);
    }
  }

  void OnRowEnd() {
    if (!failed_) {
      ++records_;
      if (!header_done_)
        ReadHeader();
      else
        ScoreRow();
    }
    kept_.clear();
    header_.clear();
    field_count_ = 0;
    row_bytes_ = 0;
  }

  // Limits on what one row may hold: `open_field` is the length of a field still being read.
  bool CheckSizes(std::size_t open_field) {
    if (failed_) return false;
    const std::string where =
        header_done_ ? "data row " + std::to_string(rows_ + 1) : std::string("the header row");
    if (open_field > kMaxFieldBytes) {
      Fail(where + " has a field longer than 1 MiB (1,048,576 bytes); this does not look like a "
                   "CSV file of cases");
      return false;
    }
    if (row_bytes_ + open_field > kMaxRowBytes) {
      Fail(where + " is longer than 16 MiB (16,777,216 bytes); this does not look like a CSV file "
                   "of cases");
      return false;
    }
    return true;
  }

  bool write_failed() const { return write_failed_; }

  bool failed() const { return failed_; }
  bool header_done() const { return header_done_; }
  long rows() const { return rows_; }
  long refused() const { return refused_; }
  long records() const { return records_; }
  void Fail(const std::string& message) {
    errors_ << "quillon-batch: " << input_name_ << ": " << message << "\n";
    failed_ = true;
  }

 private:
  static bool IsKnownColumn(std::string_view header) {
    static const char* const kKnown[] = {"id", "gender", "age_band", "raw_score", "level", "notes"};
    const std::string name = Normalized(header);
    return std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown);
  }

  void ReadHeader() {
    for (const auto& [i, text] : header_) {
      std::string name = Normalized(text);
      if (i == 0 && name.rfind("\xEF\xBB\xBF", 0) == 0) name.erase(0, 3);
      if (!IsKnownColumn(name)) continue;
      if (columns_.count(name)) return Fail("the column \"" + name + "\" appears twice in the header row");
      columns_[name] = i;
      wanted_.insert(i);
    }
    for (const char* required : {"gender", "age_band", "raw_score"})
      if (!columns_.count(required))
        return Fail(std::string("the required column \"") + required +
                    "\" is missing from the header row (required: gender, age_band, raw_score; "
                    "optional: id, level, notes)");
    header_fields_ = field_count_;
    header_done_ = true;
    out_ << kOutputHeader << "\r\n";
    CheckWritten();
  }

  // A write that failed ends the run at once; the caller tells why.
  void CheckWritten() {
    if (out_ && (report_ == nullptr || *report_)) return;
    write_failed_ = true;
    failed_ = true;
  }

  std::string Column(const char* name) const {
    const auto it = columns_.find(name);
    if (it == columns_.end()) return {};
    const auto field = kept_.find(it->second);
    return field == kept_.end() ? std::string() : field->second;
  }

  void ScoreRow() {
    ++rows_;
    const std::string id = Column("id");
    const std::string gender_text = Column("gender");
    const std::string age_text = Column("age_band");
    const std::string raw_text = Column("raw_score");
    const std::string level_text = Column("level");

    std::string error;
    const std::optional<Gender> gender = GenderFromText(gender_text);
    const std::optional<AgeBand> age = AgeBandFromText(age_text);
    const std::string level_given = Normalized(level_text);
    std::optional<IntervalLevel> level;
    if (level_given.empty())
      level = options_.level;
    else if (level_given == "95")
      level = IntervalLevel::k95;
    else if (level_given == "90")
      level = IntervalLevel::k90;
    std::optional<double> value;

    if (field_count_ < header_fields_) {
      error = "the row has " + std::to_string(field_count_) + " fields; the header row has " +
              std::to_string(header_fields_);
    } else if (field_count_ > header_fields_) {
      error = "the row has " + std::to_string(field_count_) + " fields; the header row has only " +
              std::to_string(header_fields_);
    } else if (!gender) {
      error = "gender: \"" + gender_text + "\" is not one of female, male, f, m";
    } else if (!age) {
      error = "age_band: \"" + age_text + "\" is not one of 16-34, 35-54, 55+";
    } else if (!level) {
      error = "level: \"" + level_text + "\" is not 95 or 90";
    } else if (raw_text.empty()) {
      error = "raw_score: empty; a number from 5 to 25 is needed";
    } else {
      value = ParseNumber(raw_text);
      if (!value)
        error = "raw_score: \"" + raw_text +
                "\" is not a number (digits with at most one point and a leading minus)";
      else if (!InRawScoreRange(*value))
        error = "raw_score: \"" + raw_text + "\" is outside the range 5 to 25";
    }

    std::string line = CsvField(id) + "," +
                       CsvField(gender ? kGenderNames[Index(*gender)] : gender_text) + "," +
                       CsvField(age ? kAgeBandNames[Index(*age)] : age_text) + "," +
                       CsvField(raw_text) + ",";
    if (!error.empty()) {
      ++refused_;
      line += "," + CsvField(level ? std::to_string(Percent(*level)) : level_text) + ",,,,,,," +
              CsvField(error);
      out_ << line << "\r\n";
      CheckWritten();
      return;
    }
    const int score = static_cast<int>(*value);
    const ScoredCase& r = ResultFor({*gender, *age}, score, *level);
    line += std::to_string(score) + "," + std::to_string(Percent(*level)) + "," +
            std::to_string(static_cast<long>(r.count_below)) + "," +
            std::to_string(static_cast<long>(r.count_at)) + "," + std::to_string(r.cell_n) + "," +
            Decimal4(r.pr) + "," + Decimal4(r.lower * 100) + "," + Decimal4(r.upper * 100) + ",";
    out_ << line << "\r\n";
    if (report_) WriteReport(r);
    CheckWritten();
  }

  // Only 252 results exist (six cells, 21 scores, two levels): each is computed once per process.
  static const ScoredCase& ResultFor(Cell cell, int score, IntervalLevel level) {
    static std::array<std::optional<ScoredCase>, kGenderCount * kAgeBandCount * 21 * 2> cache;
    std::optional<ScoredCase>& slot =
        cache[((Index(cell.gender) * kAgeBandCount + Index(cell.age_band)) * 21 +
               (score - kMinRawScore)) * 2 + Index(level)];
    if (!slot) slot = ScoreCase(cell, score, level);
    return *slot;
  }

  void WriteReport(const ScoredCase& scored) {
    ReportSettings settings;
    settings.summary = options_.summary;
    settings.notes = NoteLines(Column("notes"));
    settings.results_empty = reports_ == 0;
    for (const std::string& line : ComposeReport(MakeReportInputs(scored, settings)))
      *report_ << line << "\r\n";
    ++reports_;
  }

  std::ostream& out_;
  std::ostream* report_;
  Options options_;
  std::ostream& errors_;
  std::string input_name_;
  std::vector<std::pair<std::size_t, std::string>> header_;  // the first field and known columns
  std::map<std::size_t, std::string> kept_;                  // this row's fields of known columns
  std::set<std::size_t> wanted_;
  std::size_t field_count_ = 0;
  std::size_t row_bytes_ = 0;
  std::map<std::string, std::size_t> columns_;
  std::size_t header_fields_ = 0;
  bool write_failed_ = false;
  bool header_done_ = false;
  bool failed_ = false;
  long records_ = 0;
  long rows_ = 0;
  long refused_ = 0;
  long reports_ = 0;
};

void FieldCallback(void* field, std::size_t length, void* data) {
  static_cast<Scorer*>(data)->OnField(
      std::string_view(field ? static_cast<const char*>(field) : "", field ? length : 0));
}

void RowCallback(int, void* data) { static_cast<Scorer*>(data)->OnRowEnd(); }

int BlankOnly(unsigned char c) { return c == ' '; }
int BlankOrTab(unsigned char c) { return c == ' ' || c == '\t'; }

// The delimiter is the one of comma, semicolon and tab that the header row holds most of,
// outside quotes; a comma when it holds none.
unsigned char DetectDelimiter(std::string_view first_line) {
  std::size_t counts[3] = {0, 0, 0};
  bool quoted = false;
  for (char c : first_line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == ',') ++counts[0];
    if (c == ';') ++counts[1];
    if (c == '\t') ++counts[2];
  }
  const unsigned char delimiters[3] = {',', ';', '\t'};
  return delimiters[std::max_element(counts, counts + 3) - counts];
}

}  // namespace

int ScoreCsv(std::istream& in, std::ostream& out, std::ostream* report, const Options& options,
             std::ostream& errors, const std::string& input_name) {
  Scorer scorer(out, report, options, errors, input_name);
  csv_parser parser;
  // Lenient inside a record: a stray quote in an unquoted field stays part of the field and the row
  // gets its own error. A quoted field still open at the end has swallowed the rest of the file,
  // which is checked below.
  if (csv_init(&parser, CSV_APPEND_NULL) != 0) {
    scorer.Fail("out of memory");
    return kFailed;
  }
  struct Release {
    csv_parser* p;
    ~Release() { csv_free(p); }
  } release{&parser};

  std::vector<char> buffer(1 << 16);
  bool first_chunk = true;
  while (!scorer.failed()) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    if (got == 0) break;
    std::string_view chunk(buffer.data(), got);
    if (first_chunk) {
      first_chunk = false;
      if (chunk.substr(0, 2) == "\xFF\xFE" || chunk.substr(0, 2) == "\xFE\xFF") {
        scorer.Fail(std::string("the file is UTF-16 (") +
                    (chunk[0] == '\xFF' ? "little" : "big") +
                    "-endian, it starts with a byte order mark); quillon-batch reads UTF-8. "
                    "Convert it first, for example: iconv -f UTF-16 -t UTF-8 " + input_name +
                    " > cases-utf8.csv");
        return kFailed;
      }
      if (chunk.substr(0, 3) == "\xEF\xBB\xBF") chunk.remove_prefix(3);
      const unsigned char delimiter = DetectDelimiter(chunk.substr(0, chunk.find_first_of("\r\n")));
      csv_set_delim(&parser, delimiter);
      csv_set_space_func(&parser, delimiter == '\t' ? BlankOnly : BlankOrTab);
    }
    const std::size_t used = csv_parse(&parser, chunk.data(), chunk.size(), FieldCallback,
                                       RowCallback, &scorer);
    if (used != chunk.size()) {
      scorer.Fail(csv_strerror(csv_error(&parser)));
      return kFailed;
    }
    // The field still being read must not outgrow the limits before it ends.
    if (!scorer.CheckSizes(parser.entry_pos)) return kFailed;
  }
  if (scorer.write_failed()) return kFailed;
  if (in.bad()) {
    scorer.Fail("read error");
    return kFailed;
  }
  // libcsv's state for "inside a field" (FIELD_BEGUN in its source); with `quoted` set, the file
  // ended before the field's closing quote. csv_fini reports this itself only in strict mode.
  constexpr int kFieldBegun = 2;
  const bool open_quote = parser.pstate == kFieldBegun && parser.quoted;
  if (!scorer.failed() &&
      (open_quote || csv_fini(&parser, FieldCallback, RowCallback, &scorer) != 0)) {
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
  return scorer.refused() > 0 ? kSomeRefused : kAllScored;
}

}  // namespace quillon::batch
