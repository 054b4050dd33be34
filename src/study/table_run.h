// The table run: the road every table of cases takes, whichever front end holds it. A reader (a
// CSV file's rows, a statistics file's cases, a Python or R data frame, the page's file) hands
// the run each row's fields; the run reads and scores the row, decides every echo, and hands the
// scored row to a sink (a CSV, JSON lines, xlsx, sav or dta writer, a data frame builder), and
// its report entry to a report sink where one is attached.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/case_reader.h"
#include "study/column_map.h"
#include "study/row_scorer.h"
#include "study/scored_row.h"
#include "study/study_options.h"

namespace quillon::study {

// One field of a row as its reader hands it over.
struct RunValue {
  CaseValue value;  // what the case reader reads; kAbsent: the table has no such column
  // How the source shows the value where it shows more than the value itself: a value label (a
  // user-missing value's too), a date as ISO text, a tagged missing value as ".a". Nothing: the
  // value itself is shown.
  std::optional<std::string_view> shown;
  bool shown_is_number = false;  // `shown` is a number's text ("." as its decimal point)
};

using RunFields = std::array<RunValue, kInputFieldCount>;

// What one output column shows of a field.
struct Echo {
  std::string_view text;
  bool number = false;   // a number's text, "." as its point: written as a number where it can be
  bool missing = false;  // nothing to show: a missing number, or no such field
};

// The numbers of one scored cell, score and level, as text outputs write them (with the
// columns' own precision), made once for each of the 252 results.
struct ScoredText {
  ScoredCase scored;
  std::string score, level, count_below, count_at, cell_n, pr, lower, upper;
};
const ScoredText& ScoredTexts(Cell cell, int score, IntervalLevel level);

// One scored row, as the run hands it to its sinks; it lives until the next row.
struct RunRow {
  long number = 0;                    // the data row's number, from 1
  const ScoredRow* scored = nullptr;  // what was read; its result is null where refused
  std::string_view reason;            // why the row was refused (valid UTF-8), else empty
  // The echo columns: the id as given (or the row's number), the vocabulary's name of a gender or
  // age band read, else the value as read; the raw score as read; the level read, else as given.
  Echo id, gender, age_band, raw_score, level;
  const ScoredText* texts = nullptr;  // the scored numbers as text, where scored
  // The notes' lines, for report sinks: set where scored and a report sink is attached.
  const std::vector<std::string>* notes = nullptr;
  bool refused() const { return !reason.empty(); }
};

class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Row(const RunRow& row) = 0;
};

class ReportSink {
 public:
  virtual ~ReportSink() = default;
  // `lines`: the report as the results window would hold it first; empty where refused.
  virtual void Entry(const RunRow& row, const std::vector<std::string>& lines) = 0;
};

// The report file's form (the batch tool's and the page's): each entry "Case: ID (data row N)"
// and its report, or "Case: ID (data row N) refused: REASON", the results window's separator
// between entries, CR LF line ends.
class ReportFileWriter : public ReportSink {
 public:
  explicit ReportFileWriter(std::ostream& out) : out_(out) {}
  void Entry(const RunRow& row, const std::vector<std::string>& lines) override;

 private:
  std::ostream& out_;
  long entries_ = 0;
};

// The notes field's text as the report's lines: CR, LF and CR LF each end a line, and an empty
// last line does not count.
std::vector<std::string> NoteLines(std::string_view notes);

// A run's counts: the last row's number, the rows refused and the first refusal.
struct RunCounts {
  long rows = 0;
  long refused = 0;
  std::string first_refusal;
};

class TableRun {
 public:
  // `options`: the level where a row gives none, the summary, the study's codes. The sinks must
  // outlive the run; `reports` may be null.
  TableRun(const Options& options, RowSink& sink, ReportSink* reports = nullptr);

  // One row. `refusal`: a reason its reader found before any field was read (a row of the wrong
  // length, bytes that are no text), else empty. `may_be_invalid`: a field may hold bytes that
  // are not UTF-8, so that echoes and reasons are repaired (false where the reader saw ASCII).
  void Row(const RunFields& fields, std::string_view refusal = {}, bool may_be_invalid = true);

  // The report lines of one case alone, as the first report of a results window, or why the case
  // is refused (Python's and R's report()).
  struct Single {
    std::vector<std::string> lines;
    std::string reason;
    std::optional<ScoredCase> scored;  // the case, where scored
  };
  Single Report(const RunFields& fields, const std::vector<std::string>& notes);

  long rows() const { return rows_; }
  long refused() const { return refused_; }

  // A table scored in parts side by side: each part's run goes on from the rows before it, with
  // counts of its own; the table's own run then takes each part's counts in the table's order.
  RunCounts counts() const { return {rows_, refused_, first_refusal_}; }
  void Restart(long rows_before) {
    rows_ = rows_before;
    refused_ = 0;
    first_refusal_.clear();
  }
  void Add(const RunCounts& part) {
    rows_ = part.rows;
    refused_ += part.refused;
    if (first_refusal_.empty()) first_refusal_ = part.first_refusal;
  }
  // "data row 3: gender is missing": the first refusal, for the run's summary.
  const std::string& first_refusal() const { return first_refusal_; }

 private:
  Echo EchoOf(const RunValue& field, std::size_t slot, bool may_be_invalid);
  ReportSettings SettingsFor(std::vector<std::string> notes) const;

  const Options& options_;
  RowSink& sink_;
  ReportSink* reports_;
  RowScorer scorer_;
  ScoredRow unread_;  // the row of a refusal found before reading
  RunRow row_;
  std::array<std::string, 6> buffers_;  // the echoes' texts that are made, not borrowed
  std::string reason_;
  std::string id_;
  long rows_ = 0;
  long refused_ = 0;
  std::string first_refusal_;
  std::vector<std::string> note_lines_;
};

// Report sinks side by side: each is handed every entry, in their order.
class ReportSinks : public ReportSink {
 public:
  void Add(ReportSink* sink) {
    if (sink) sinks_.push_back(sink);
  }
  bool empty() const { return sinks_.empty(); }
  void Entry(const RunRow& row, const std::vector<std::string>& lines) override {
    for (ReportSink* sink : sinks_) sink->Entry(row, lines);
  }

 private:
  std::vector<ReportSink*> sinks_;
};

}  // namespace quillon::study
