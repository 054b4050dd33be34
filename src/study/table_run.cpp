/*
 * Turns table rows, one at a time, into scored rows of text and passes them on. TableRun::Row
 * scores the fields, or takes a reader's refusal in place of scoring, then settles the echoes,
 * counts refusals and calls the row sink; with a report sink attached, a report entry follows.
 * Many of the texts handed out are views into the caller's fields or into buffers the run reuses,
 * so a sink must copy what it wants to keep.
 */
#include "study/table_run.h"

#include <cmath>
#include <ostream>

#include "engine/case_vocabulary.h"
#include "engine/report.h"
#include "engine/result_cache.h"
#include "text/number_format.h"
#include "text/one_line.h"
#include "text/text_encoding.h"

namespace quillon::study {
namespace {

std::string Decimals(long double value, ScoredField column) {
  return FormatFixed(value, 0, kScoredColumns[column].decimals, '.');
}

// The slots of TableRun::buffers_.
enum EchoSlot { kIdSlot, kGenderSlot, kBandSlot, kRawSlot, kLevelSlot, kNotesSlot };

}  // namespace

const ScoredText& ScoredTexts(Cell cell, int score, IntervalLevel level) {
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
    t.pr = Decimals(t.scored.pr, kPrColumn);
    // The bounds are held as fractions while pr is already a percentage: a lower bound of 0.125 is
    // written as 12.5 with the column's four decimals.
    t.lower = Decimals(t.scored.lower * 100, kPrLowerColumn);
    t.upper = Decimals(t.scored.upper * 100, kPrUpperColumn);
    slot = std::move(t);
  }
  return *slot;
}

// "a", CR LF, "b", LF gives two lines; "a", LF, LF gives "a" and an empty line, since the second
// break ends a line of its own. Empty notes give no lines.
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

void ReportFileWriter::Entry(const RunRow& row, const std::vector<std::string>& lines) {
  if (entries_++ > 0)
    for (const std::string& line : ReportSeparator()) out_ << line << "\r\n";
  out_ << "Case: " << OneLine(row.id.text) << " (data row " << row.number << ")";
  if (row.refused()) {
    out_ << " refused: " << row.reason << "\r\n";
    return;
  }
  out_ << "\r\n";
  for (const std::string& line : lines) out_ << line << "\r\n";
}

TableRun::TableRun(const Options& options, RowSink& sink, ReportSink* reports)
    : options_(options), sink_(sink), reports_(reports), scorer_(options.codes) {}

// The echo rule, for every front end: where the source shows the value as something else (a
// label, a date), that; else a text as read, without the blanks the vocabulary skips around it;
// a number in the shortest form that reads back as it; nothing for a missing number or an absent
// field. Whatever the bytes, the echo is valid UTF-8.
Echo TableRun::EchoOf(const RunValue& field, std::size_t slot, bool may_be_invalid) {
  // The echo's text is a view, either borrowed from the field or into buffers_[slot]. Echoes of
  // the same row therefore need different slots; the age and the age band share one because a row
  // shows just one of them.
  Echo echo;
  const CaseValue& v = field.value;
  if (field.shown) {
    echo.text = *field.shown;
    echo.number = field.shown_is_number;
  } else if (v.labelled) {
    echo.text = v.label;
  } else if (v.kind == CaseValue::Kind::kText) {
    echo.text = v.text;
  } else if (v.kind == CaseValue::Kind::kNumber && !std::isnan(v.number)) {
    buffers_[slot] = ShortestRoundTrip(v.number);
    echo.text = buffers_[slot];
    echo.number = true;
    return echo;
  } else {
    echo.missing = true;
    return echo;
  }
  if (slot != kIdSlot && slot != kNotesSlot && !echo.number) echo.text = Trimmed(echo.text);
  if (may_be_invalid && !IsValidUtf8(echo.text)) {
    buffers_[slot] = SanitizedUtf8(echo.text);
    echo.text = buffers_[slot];
  }
  return echo;
}

ReportSettings TableRun::SettingsFor(std::vector<std::string> notes) const {
  ReportSettings settings;
  settings.summary = options_.summary;
  settings.notes = std::move(notes);
  // Each report is composed as a first one, so its lines don't depend on the rows before;
  // ReportFileWriter adds the separators itself.
  settings.results_empty = true;
  return settings;
}

void TableRun::Row(const RunFields& fields, std::string_view refusal, bool may_be_invalid) {
  // Counted before reading, so refused rows take a number too; after Restart(100) the next row is
  // 101.
  ++rows_;
  const CaseFields read_fields{fields[kGenderField].value, fields[kAgeBandField].value, fields[kAgeField].value,
                               fields[kLevelField].value, fields[kRawScoreField].value};
  const ScoredRow* scored = nullptr;
  if (refusal.empty()) {
    scored = &scorer_.Score(read_fields, options_.level);
  } else {
    // unread_ holds no gender, band, level or result, so the echoes below fall back to the fields
    // as given. Which of the two age fields to show is all that needs settling.
    unread_.band_echo_shows_age = !scorer_.reader().BandComesFromAgeBand(read_fields);
    scored = &unread_;
  }
  RunRow& row = row_;
  row.number = rows_;
  row.scored = scored;
  const std::string_view reason = refusal.empty() ? std::string_view(scored->error) : refusal;
  // The repaired copy lives in reason_ because row.reason is a view. Whether the row counts as
  // refused hangs on this text being non-empty.
  if (reason.empty()) reason_.clear();
  else reason_ = SanitizedUtf8(reason);
  row.reason = reason_;

  // Without an id column the row's number serves as the id, "3" for the third row. Where the
  // column exists, its value goes through EchoOf, even if empty.
  if (fields[kIdField].value.kind == CaseValue::Kind::kAbsent) {
    id_ = std::to_string(rows_);
    row.id = Echo{id_, false, false};
  } else {
    row.id = EchoOf(fields[kIdField], kIdSlot, may_be_invalid);
  }
  row.gender = scored->gender ? Echo{kGenderNames[Index(*scored->gender)]}
                              : EchoOf(fields[kGenderField], kGenderSlot, may_be_invalid);
  row.age_band = scored->band ? Echo{kAgeBandNames[Index(*scored->band)]}
                              : EchoOf(fields[scored->band_echo_shows_age ? kAgeField : kAgeBandField], kBandSlot,
                                       may_be_invalid);
  row.raw_score = EchoOf(fields[kRawScoreField], kRawSlot, may_be_invalid);
  if (scored->level) {
    static const std::string kLevelTexts[] = {std::to_string(Percent(IntervalLevel::k95)),
                                              std::to_string(Percent(IntervalLevel::k90))};
    row.level = Echo{kLevelTexts[*scored->level == IntervalLevel::k95 ? 0 : 1], true, false};
  } else {
    row.level = EchoOf(fields[kLevelField], kLevelSlot, may_be_invalid);
  }
  // A row that isn't refused must have its gender, band and level set, since all three are
  // dereferenced here.
  row.texts = row.refused() ? nullptr : &ScoredTexts({*scored->gender, *scored->band}, scored->score, *scored->level);
  if (row.refused()) {
    ++refused_;
    if (first_refusal_.empty()) first_refusal_ = "data row " + std::to_string(rows_) + ": " + reason_;
  }
  sink_.Row(row);
  if (!reports_) return;
  if (row.refused()) {
    reports_->Entry(row, {});
    return;
  }
  const Echo notes = EchoOf(fields[kNotesField], kNotesSlot, true);
  note_lines_ = NoteLines(notes.text);
  row.notes = &note_lines_;
  reports_->Entry(row, ComposeReport(MakeReportInputs(row.texts->scored, SettingsFor(note_lines_))));
  // row_ is reused, so the pointer is cleared lest the next row reach its sink with these notes.
  row.notes = nullptr;
}

TableRun::Single TableRun::Report(const RunFields& fields, const std::vector<std::string>& notes) {
  const CaseFields read_fields{fields[kGenderField].value, fields[kAgeBandField].value, fields[kAgeField].value,
                               fields[kLevelField].value, fields[kRawScoreField].value};
  // Uses the run's own scorer, which overwrites the ScoredRow of the last Row call, but leaves the
  // counts and the sinks alone.
  const ScoredRow& scored = scorer_.Score(read_fields, options_.level);
  Single single;
  if (!scored.result) {
    single.reason = SanitizedUtf8(scored.error);
    return single;
  }
  single.lines = ComposeReport(MakeReportInputs(*scored.result, SettingsFor(notes)));
  single.scored = *scored.result;
  return single;
}

}  // namespace quillon::study
