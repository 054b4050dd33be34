// The C interface over the table run (quillon_study.h): C's types in, the study library's own
// objects behind them.
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/case_vocabulary.h"
#include "engine/result_cache.h"
#include "quillon_version.h"
#include "sheet/case_sheet.h"
#include "sheet/sheet_fonts.h"
#include "study/case_sheet_writer.h"
#include "study/option_table.h"
#include "study/quillon_study.h"
#include "study/run_handle.h"
#include "study/table_run.h"

namespace {

using namespace quillon;

// An unknown number gets the command line's words, so there is a valid reference for any input.
const study::OptionWords& WordsOf(int words) {
  switch (words) {
    case QUILLON_WORDS_PYTHON: return study::kPythonOptionWords;
    case QUILLON_WORDS_R: return study::kROptionWords;
    case QUILLON_WORDS_PAGE: return study::kPageOptionWords;
    default: return study::kCommandLineOptionWords;
  }
}

// The norm table's rows for a level (0: both), made once.
const std::vector<NormTableRow>& NormRows(int level) {
  // The first call builds all three tables, whatever level it asks for. Any level other than 95
  // and 90 gets the one with both.
  static const std::vector<NormTableRow> both = NormTableRows();
  static const std::vector<NormTableRow> at95 = NormTableRows(IntervalLevel::k95);
  static const std::vector<NormTableRow> at90 = NormTableRows(IntervalLevel::k90);
  return level == 95 ? at95 : level == 90 ? at90 : both;
}

// Sets each part anew, because the same RunValue serves row after row and would otherwise carry a
// label or shown text over from the row before.
void SetRunValue(const QuillonValue& v, study::RunValue& out) {
  out.value = CaseValue();
  switch (v.kind) {
    // A null text counts as empty, whatever its size says.
    case QUILLON_TEXT: out.value = CaseValue::Text({v.text ? v.text : "", v.text ? v.text_size : 0}); break;
    case QUILLON_NUMBER: out.value = CaseValue::Number(v.number); break;
    default: break;
  }
  // Null means no label, while an empty string is still a label.
  if (v.label) {
    out.value.labelled = true;
    out.value.label = {v.label, v.label_size};
  }
  out.shown.reset();
  out.shown_is_number = false;
  if (v.shown) {
    out.shown = std::string_view(v.shown, v.shown_size);
    out.shown_is_number = v.shown_is_number != 0;
  }
}

// The run's fields of a row, filled in place: a row by row caller (R, Python) hands a million.
const study::RunFields& RunFieldsOf(QuillonRun* run, const QuillonValue* fields) {
  for (int f = 0; f < QUILLON_FIELD_COUNT; ++f) SetRunValue(fields[f], run->fields[f]);
  return run->fields;
}

// Passes on a pointer and a size without copying, so the result lasts only as long as the text
// behind it.
QuillonEcho EchoOf(const study::Echo& e) {
  return {e.text.data(), e.text.size(), e.number ? 1 : 0, e.missing ? 1 : 0};
}

}  // namespace

QuillonRun::QuillonRun(int words) { options.words = &WordsOf(words); }

void QuillonRun::Row(const study::RunRow& r) {
  const study::ScoredRow& s = *r.scored;
  // Cleared first, so that a refused row shows zeros in its score fields and not the numbers of
  // the row before.
  row = QuillonRow{};
  row.number = r.number;
  row.refused = r.refused() ? 1 : 0;
  // -1 stands for none here and in the age band, because 0 is a real index in both; the level uses
  // 0 for none.
  row.gender = s.gender ? Index(*s.gender) : -1;
  row.age_band = s.band ? Index(*s.band) : -1;
  row.level = s.level ? Percent(*s.level) : 0;
  row.id = EchoOf(r.id);
  row.gender_echo = EchoOf(r.gender);
  row.age_band_echo = EchoOf(r.age_band);
  row.raw_score_echo = EchoOf(r.raw_score);
  row.level_echo = EchoOf(r.level);
  row.age_band_echo_field = s.band_echo_shows_age ? QUILLON_AGE : QUILLON_AGE_BAND;
  row.reason = r.reason.data();
  row.reason_size = r.reason.size();
  // Leaves before r.texts is read; a refused row carries its echoes and its reason only.
  if (r.refused()) return;
  const ScoredCase& c = r.texts->scored;
  row.score = s.score;
  row.count_below = static_cast<long long>(c.count_below);
  row.count_at = static_cast<long long>(c.count_at);
  row.cell_n = c.cell_n;
  row.pr = c.pr;
  // The limits are fractions and go out as percentages, so 0.25 becomes 25. The product is formed
  // in the limit's own type and only then made a double.
  row.pr_lower = static_cast<double>(c.lower * 100);
  row.pr_upper = static_cast<double>(c.upper * 100);
}

extern "C" {

// The caller owns the run and ends it with quillon_run_free. Row, report and problem pointers
// taken from the run end with it.
QuillonRun* quillon_run_new(int words) { return new QuillonRun(words); }

void quillon_run_free(QuillonRun* run) { delete run; }

// Gives 1 where the option is refused, with the message left for quillon_run_problem. A success
// leaves an older message standing; only a passed quillon_run_check clears it.
int quillon_run_option(QuillonRun* run, const char* name, const char* value) {
  if (auto problem = study::ApplyOption(run->options, name, value)) {
    run->problem = study::Describe(*problem, *run->options.words);
    return 1;
  }
  return 0;
}

// The gender and band lists replace what was set before, while "na" adds to it and so can be
// called several times. An unknown list name changes nothing.
void quillon_run_codes(QuillonRun* run, const char* list, const char* field, const char* const* codes,
                       size_t count) {
  const std::vector<std::string> given(codes, codes + count);
  CaseCodes& c = run->options.codes;
  const std::string name = list;
  if (name == "female") c.female = given;
  else if (name == "male") c.male = given;
  else if (name == "band-16-34") c.band[0] = given;
  else if (name == "band-35-54") c.band[1] = given;
  else if (name == "band-55") c.band[2] = given;
  else if (name == "na") {
    // With a field the codes go to that field's own list, without one to the general list.
    std::vector<std::string>& into = field ? c.field_na[field] : c.na;
    into.insert(into.end(), given.begin(), given.end());
  }
}

int quillon_run_check(QuillonRun* run) {
  if (auto problem = study::CheckOptions(run->options)) {
    run->problem = study::Describe(*problem, *run->options.words);
    return 1;
  }
  run->problem.clear();
  return 0;
}

const char* quillon_run_problem(const QuillonRun* run) { return run->problem.c_str(); }

// The pointer leads to the run's single row, so a caller has to take what it needs before the next
// call.
const QuillonRow* quillon_run_row(QuillonRun* run, const QuillonValue* fields) {
  run->Run().Row(RunFieldsOf(run, fields));
  return &run->row;
}

// Gives null where the case is refused, with the reason in quillon_run_problem. Otherwise the text
// stays in run->report, which quillon_run_case_sheet also writes to, so it has to be copied before
// either is called again.
const char* quillon_run_report(QuillonRun* run, const QuillonValue* fields, const char* const* notes,
                               size_t note_count, size_t* size) {
  const study::TableRun::Single single =
      run->Run().Report(RunFieldsOf(run, fields), std::vector<std::string>(notes, notes + note_count));
  if (!single.reason.empty()) {
    run->problem = single.reason;
    return nullptr;
  }
  run->report.clear();
  // Every line ends in CR LF, the last one too.
  for (const std::string& line : single.lines) run->report += line + "\r\n";
  if (size) *size = run->report.size();
  return run->report.c_str();
}

size_t quillon_font_count(void) { return sheet::DefaultFallbackFonts().size(); }

const char* quillon_font_path(size_t index) {
  // Static, so that the pointer handed out outlives the call. An index past the end gives an empty
  // string, not null.
  static const std::vector<std::string> paths = sheet::DefaultFallbackFonts();
  return index < paths.size() ? paths[index].c_str() : "";
}

// Gives 1 for an index past the end or null data. The bytes are copied, so the caller may free its
// own at once.
int quillon_font_provide(size_t index, const char* data, size_t size) {
  const std::vector<std::string> paths = sheet::DefaultFallbackFonts();
  if (index >= paths.size() || !data) return 1;
  sheet::ProvideFontFile(paths[index], std::string(data, size));
  return 0;
}

int quillon_paper_for_locale(const char* locale) {
  return sheet::PaperForLocale(locale ? locale : "") == sheet::Paper::kLetter ? QUILLON_PAPER_LETTER
                                                                              : QUILLON_PAPER_A4;
}

// Scores the case the same way as quillon_run_report, then makes a PDF of the result. PDF data can
// hold zero bytes, so the caller needs size to know where it ends.
const char* quillon_run_case_sheet(QuillonRun* run, const QuillonValue* fields, const char* const* notes,
                                   size_t note_count, int paper, const QuillonSheetTime* time, size_t* size) {
  std::vector<std::string> note_lines(notes, notes + note_count);
  // note_lines is used here first and moved into the sheet only afterwards; the two steps cannot
  // change places.
  study::TableRun::Single single = run->Run().Report(RunFieldsOf(run, fields), note_lines);
  if (!single.reason.empty()) {
    run->problem = single.reason;
    return nullptr;
  }
  const sheet::SheetTime when = time ? sheet::SheetTime{time->year, time->month, time->day, time->hour, time->minute}
                                     : sheet::SheetTime{};
  // A C caller cannot catch a C++ exception, so a std::runtime_error becomes a message and a null
  // result.
  try {
    run->report = sheet::CaseSheetPdf(study::CaseSheetOf(*single.scored, std::move(note_lines), std::move(single.lines)),
                                      paper == QUILLON_PAPER_LETTER ? sheet::Paper::kLetter : sheet::Paper::kA4, when);
  } catch (const std::runtime_error& e) {
    run->problem = e.what();
    return nullptr;
  }
  if (size) *size = run->report.size();
  return run->report.data();
}

size_t quillon_norm_table_size(int level) { return NormRows(level).size(); }

// index counts within the table for that level, so one index can mean different rows at different
// levels. Past the end it gives 1 and leaves out untouched.
int quillon_norm_table_row(int level, size_t index, QuillonNormRow* out) {
  const std::vector<NormTableRow>& rows = NormRows(level);
  if (index >= rows.size()) return 1;
  const NormTableRow& r = rows[index];
  *out = QuillonNormRow{kGenderNames[Index(r.cell.gender)],
                        kAgeBandNames[Index(r.cell.age_band)],
                        r.score,
                        Percent(r.level),
                        static_cast<long long>(r.result->count_below),
                        static_cast<long long>(r.result->count_at),
                        r.result->cell_n,
                        r.result->pr,
                        static_cast<double>(r.result->lower * 100),
                        static_cast<double>(r.result->upper * 100)};
  return 0;
}

size_t quillon_option_count(void) { return std::size(study::kStudyOptions); }

int quillon_option(size_t index, QuillonOption* out) {
  if (index >= std::size(study::kStudyOptions)) return 1;
  const study::StudyOption& o = study::kStudyOptions[index];
  using study::OptionKind;
  namespace apply = study::apply;
  // An option takes codes if it applies one of these six; a new option that takes codes has to be
  // added to the test as well.
  const bool codes = o.apply == apply::Female || o.apply == apply::Male || o.apply == apply::Band16To34 ||
                     o.apply == apply::Band35To54 || o.apply == apply::Band55 || o.apply == apply::Missing;
  *out = QuillonOption{o.name,
                       o.kind == OptionKind::kFlag ? "flag" : o.kind == OptionKind::kValue ? "value" : "repeatable",
                       o.value_name,
                       o.default_value,
                       o.help,
                       o.argument,
                       o.form_field,
                       codes ? 1 : 0,
                       o.apply == apply::Summary ? 1 : 0};
  return 0;
}

const char* quillon_version(void) { return kVersion; }

// Null for anything out of range, which includes the -1 that a row holds where it has no gender.
const char* quillon_gender_name(int gender) { return gender == 0 || gender == 1 ? kGenderNames[gender] : nullptr; }

const char* quillon_age_band_name(int age_band) {
  return age_band >= 0 && age_band <= 2 ? kAgeBandNames[age_band] : nullptr;
}

size_t quillon_column_count(void) { return study::kScoredColumnCount; }

// Null past the last column, so a caller can also walk the names until it meets null.
const char* quillon_column_name(size_t column) {
  return column < study::kScoredColumnCount ? study::kScoredColumns[column].name : nullptr;
}

}  // extern "C"
