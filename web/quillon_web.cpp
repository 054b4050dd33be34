// The page's window onto the core, compiled to WebAssembly: the worksheet's key rules and Compute
// command through a platform layer of the page's own (its message boxes are the page's dialog),
// the chart's content, and a study's CSV scoring through the C interfaces of the study and io
// libraries (quillon_study.h, quillon_io.h). Every answer is a JSON text; the page holds no rule
// of its own.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "io/quillon_io.h"
#include "results/computed_case.h"
#include "sheet/case_sheet.h"
#include "study/case_sheet_writer.h"
#include "worksheet/compute_command.h"
#include "sheet/chart_data.h"
#include "sheet/chart_layout.h"
#include "study/quillon_study.h"
#include "text/json_text.h"
#include "worksheet/description.h"
#include "worksheet/metrics_papers.h"
#include "worksheet/notes_lines.h"
#include "engine/result_cache.h"

// A piece of output for the worker to keep: 0 the scored rows, 1 the report.
EM_JS(void, WriteOutputPiece, (int which, const char* data, int size), {
  Module.writeOutputPiece(which, data, size);
});

// The run's rows for the worker's helpers: what their scorers are made from, then each piece with
// its number and the data rows before it.
EM_JS(void, PiecesBegin, (const char* setup, int size), {
  Module.piecesBegin(setup, size);
});
EM_JS(void, GivePiece, (int sequence, const char* text, int size, int rows_before), {
  Module.givePiece(sequence, text, size, rows_before);
});


namespace {

using quillon::PlatformServices;

std::optional<quillon::ComputedCase> last_case;  // since the last Clear Results
std::string sheet_bytes;

using quillon::AppendJsonString;

std::string JsonNumber(double value) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", value);
  return buffer;
}

// The page's platform: the boxes the core asks for are collected and shown by the page in its
// dialog, one after the other; the beep is the page's to sound.
class PagePlatform : public PlatformServices {
 public:
  struct Message {
    const char* kind;
    std::string text;
  };
  std::vector<Message> messages;
  bool beeped = false;

  void Beep() override { beeped = true; }
  void ShowWarning(const std::string& text) override { messages.push_back({"Warning", text}); }
  void ShowInformation(const std::string& text) override { messages.push_back({"Information", text}); }
  void ShowError(const std::string& text) override { messages.push_back({"Error", text}); }
  bool Confirm(const std::string&) override { return false; }  // the page asks nothing
  std::optional<std::string> AskSaveFileName(const std::string&, const std::string&) override {
    return std::nullopt;  // the browser downloads
  }

  // "beep":…,"messages":[{"kind":…,"text":…}]
  void AppendTo(std::string& out) const {
    out += "\"beep\":";
    out += beeped ? "true" : "false";
    out += ",\"messages\":[";
    for (std::size_t i = 0; i < messages.size(); ++i) {
      if (i) out += ',';
      out += "{\"kind\":";
      AppendJsonString(out, messages[i].kind);
      out += ",\"text\":";
      AppendJsonString(out, messages[i].text);
      out += '}';
    }
    out += ']';
  }
};

std::string answer;  // the last answer, kept until the next call

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  return lines;
}

}  // namespace

extern "C" {

// {"title":…,"description":…,"notesMax":250,"inputMax":6}
EMSCRIPTEN_KEEPALIVE const char* qw_describe() {
  answer = "{\"title\":";
  AppendJsonString(answer, quillon::ProgramTitle);
  answer += ",\"description\":";
  AppendJsonString(answer, quillon::DescriptionText());
  answer += ",\"notesMax\":" + std::to_string(quillon::kNotesMaxLength);
  answer += ",\"inputMax\":" + std::to_string(quillon::kMaxInputLength) + "}";
  return answer.c_str();
}

// The study options the page's form has, from the one table of them, in its order:
// [{"name":"level","kind":"value","field":"optLevel","help":…},…]. The form's option lines, and
// the fields of options the page does not lay out itself, are made from it.
EMSCRIPTEN_KEEPALIVE const char* qw_options() {
  answer = "[";
  for (std::size_t i = 0; i < quillon_option_count(); ++i) {
    QuillonOption o{};
    quillon_option(i, &o);
    if (!*o.form_field) continue;
    if (answer.size() > 1) answer += ',';
    answer += "{\"name\":";
    AppendJsonString(answer, o.name);
    answer += ",\"kind\":";
    AppendJsonString(answer, std::string(o.kind) == "flag" ? "flag" : "value");
    answer += ",\"field\":";
    AppendJsonString(answer, o.form_field);
    answer += ",\"help\":";
    AppendJsonString(answer, o.help);
    answer += '}';
  }
  answer += ']';
  return answer.c_str();
}

// The notes' lines as the report takes them, wrapped by the core from the text alone (never by the
// browser's layout): ["line", …].
EMSCRIPTEN_KEEPALIVE const char* qw_notes_lines(const char* text) {
  answer = "[";
  for (const std::string& line : quillon::WrapNoteLines(text)) {
    if (answer.size() > 1) answer += ',';
    AppendJsonString(answer, line);
  }
  answer += ']';
  return answer.c_str();
}

// A key typed into the raw-score field (its character code, 255 for any outside ASCII): the
// character to insert, "" to drop it, and the boxes to show. {"pass":…,"beep":…,"messages":[…]}
EMSCRIPTEN_KEEPALIVE const char* qw_filter_key(int code) {
  PagePlatform platform;
  const char passed = quillon::FilterNumericKey(static_cast<char>(code), platform);
  answer = "{\"pass\":";
  AppendJsonString(answer, passed == '\0' ? std::string() : std::string(1, passed));
  answer += ',';
  platform.AppendTo(answer);
  answer += '}';
  return answer.c_str();
}

// The raw-score field holds more than it may: the boxes to show before it is cut.
EMSCRIPTEN_KEEPALIVE const char* qw_limit_input(const char* text) {
  PagePlatform platform;
  quillon::LimitInputLength(text, platform);
  answer = "{";
  platform.AppendTo(answer);
  answer += '}';
  return answer.c_str();
}

// One Compute. age, gender: the chosen item (-1 for none); interval, summary: the chosen item;
// notes: the box's lines as it shows them, joined by "\n". Answers the boxes shown and, when the
// checks passed, the report's lines, the case's numbers and the chart's content.
EMSCRIPTEN_KEEPALIVE const char* qw_compute(int age, int gender, int interval, int summary,
                                            const char* raw, const char* raw_label,
                                            const char* notes, const char* notes_label,
                                            int results_empty) {
  quillon::WorksheetEntries entries;
  entries.age_band = quillon::AgeBandFromIndex(age);
  entries.gender = quillon::GenderFromIndex(gender);
  entries.interval = quillon::IntervalLevelFromIndex(interval).value_or(quillon::IntervalLevel::k95);
  entries.summary = summary == 1;
  entries.raw_score_text = raw;
  entries.raw_score_label = raw_label;
  entries.notes = Lines(notes);
  entries.notes_label = notes_label;
  PagePlatform platform;
  quillon::ScoredCase scored;
  // The page has no inputs file: nothing is read back from it, and a page cannot write beside
  // itself.
  const auto report = quillon::RunCompute(entries, results_empty != 0, platform, [] {}, &scored);
  if (report) last_case = quillon::ComputedCase{scored, entries.notes, quillon::ReportStandingAlone(*report), {}};
  answer = "{";
  platform.AppendTo(answer);
  if (report) {
    answer += ",\"report\":[";
    for (std::size_t i = 0; i < report->size(); ++i) {
      if (i) answer += ',';
      AppendJsonString(answer, (*report)[i]);
    }
    answer += "],\"case\":{\"pr\":" + JsonNumber(scored.pr) +
              ",\"lower\":" + JsonNumber(static_cast<double>(scored.lower * 100)) +
              ",\"upper\":" + JsonNumber(static_cast<double>(scored.upper * 100)) +
              ",\"score\":" + std::to_string(scored.score) +
              ",\"countBelow\":" + JsonNumber(static_cast<double>(scored.count_below)) +
              ",\"countAt\":" + JsonNumber(static_cast<double>(scored.count_at)) +
              ",\"cellN\":" + std::to_string(scored.cell_n) + "}";
    const quillon::ChartData chart = quillon::ChartDataFor(scored);
    answer += ",\"chart\":{\"cell\":[" + std::to_string(quillon::Index(scored.cell.gender)) + "," +
              std::to_string(quillon::Index(scored.cell.age_band)) + "],\"title\":";
    AppendJsonString(answer, chart.title);
    answer += ",\"counts\":[";
    for (std::size_t i = 0; i < chart.counts.size(); ++i)
      answer += (i ? "," : "") + std::to_string(chart.counts[i]);
    answer += "],\"score\":" + std::to_string(chart.score) + ",\"pr\":" + JsonNumber(chart.pr) +
              ",\"lower\":" + JsonNumber(chart.lower) + ",\"upper\":" + JsonNumber(chart.upper) +
              ",\"level\":" + std::to_string(chart.level) + ",\"prText\":";
    AppendJsonString(answer, chart.pr_text);
    answer += ",\"lowerText\":";
    AppendJsonString(answer, chart.lower_text);
    answer += ",\"upperText\":";
    AppendJsonString(answer, chart.upper_text);
    answer += "}";
  }
  answer += '}';
  return answer.c_str();
}

// The sheet of the last computed case on paper 0 (A4) or 1 (Letter), computed at the time given:
// {"pointer":…,"size":…} (the PDF's bytes, kept until the next call) or {"error":…}.
EMSCRIPTEN_KEEPALIVE const char* qw_case_sheet(int paper, int year, int month, int day, int hour, int minute) {
  answer = "{\"error\":";
  if (!last_case) {
    AppendJsonString(answer, "no case has been computed");
    return (answer += '}').c_str();
  }
  try {
    sheet_bytes = quillon::sheet::CaseSheetPdf(
        quillon::study::CaseSheetOf(last_case->scored, last_case->notes, last_case->report),
        paper == 1 ? quillon::sheet::Paper::kLetter : quillon::sheet::Paper::kA4, {year, month, day, hour, minute});
  } catch (const std::runtime_error& e) {
    AppendJsonString(answer, std::string("The case sheet cannot be made: ") + e.what() + ".");
    return (answer += '}').c_str();
  }
  answer = "{\"pointer\":" + std::to_string(reinterpret_cast<std::uintptr_t>(sheet_bytes.data())) +
           ",\"size\":" + std::to_string(sheet_bytes.size()) + "}";
  return answer.c_str();
}

// The bytes of fallback font `index` (the page carries them): {} or {"error":…}.
EMSCRIPTEN_KEEPALIVE const char* qw_provide_font(int index, const char* data, int size) {
  if (index < 0 || quillon_font_provide(static_cast<std::size_t>(index), data, static_cast<std::size_t>(size)) != 0)
    return "{\"error\":\"no such font\"}";
  return "{}";
}

// No case since Clear Results.
EMSCRIPTEN_KEEPALIVE const char* qw_clear_cases() {
  last_case.reset();
  return "{}";
}

// The paper of a language tag ("en-US"): 1 Letter, 0 A4.
EMSCRIPTEN_KEEPALIVE const char* qw_paper_for_locale(const char* locale) {
  return quillon_paper_for_locale(locale) == QUILLON_PAPER_LETTER ? "1" : "0";
}

// The chart of a case (gender and age band by index, raw score 5 to 25, level 95 or 90) laid out
// on the desktop's picture size, its three numbers beside the band as wide as the page measured
// them (ChartPictureJson). The page only replays the shapes as SVG.
EMSCRIPTEN_KEEPALIVE const char* qw_chart_layout(int gender, int age_band, int score, int level,
                                                 double lower_width, double upper_width,
                                                 double pr_width) {
  const auto g = quillon::GenderFromIndex(gender);
  const auto a = quillon::AgeBandFromIndex(age_band);
  const auto l = quillon::IntervalLevelFromPercent(level);
  if (!g || !a || !l || score < quillon::kMinRawScore || score > quillon::kMaxRawScore) return "null";
  const quillon::ChartData data = quillon::ChartDataFor(quillon::CachedScore({*g, *a}, score, *l));
  const quillon::ChartPicture picture = quillon::LayoutChart(
      data, quillon::kChartWidth, quillon::kChartHeight, [&](const std::string& text, bool) {
        return text == data.lower_text ? lower_width : text == data.upper_text ? upper_width : pr_width;
      });
  answer = quillon::ChartPictureJson(picture);
  return answer.c_str();
}

// The study form's options for a CSV run, one "name=value" a line: the option table's names
// (map=FIELD=COLUMN for a column's choice), flags as name=1. A problem with them is answered in
// the form's words.
EMSCRIPTEN_KEEPALIVE const char* qw_csv_header(const char* data, int size, const char* option_lines);
EMSCRIPTEN_KEEPALIVE const char* qw_run_start(double size, const char* option_lines, int with_report,
                                              int sheet_paper, int year, int month, int day, int hour,
                                              int minute);
EMSCRIPTEN_KEEPALIVE int qw_run_feed(const char* data, int size);
EMSCRIPTEN_KEEPALIVE const char* qw_run_finish(int read_error);
EMSCRIPTEN_KEEPALIVE int qw_run_hand_pieces();
EMSCRIPTEN_KEEPALIVE int qw_run_deliver(int sequence, const char* output, int output_size, const char* result,
                                        int result_size);
EMSCRIPTEN_KEEPALIVE int qw_run_pieces_out();
EMSCRIPTEN_KEEPALIVE int qw_run_awaiting();
EMSCRIPTEN_KEEPALIVE const char* qw_piece_begin(const char* option_lines, const char* setup, int size);
EMSCRIPTEN_KEEPALIVE const int* qw_piece_score(const char* text, int size, int rows_before);

}  // extern "C"

namespace {

struct RunDeleter {
  void operator()(QuillonRun* run) const { quillon_run_free(run); }
};
using Run = std::unique_ptr<QuillonRun, RunDeleter>;

// A run in the form's words with the page's option lines, or its problem.
Run RunWithOptions(const char* option_lines, std::string& problem) {
  Run run(quillon_run_new(QUILLON_WORDS_PAGE));
  std::istringstream lines(option_lines);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (quillon_run_option(run.get(), line.substr(0, eq).c_str(), line.substr(eq + 1).c_str()) != 0) {
      problem = quillon_run_problem(run.get());
      return run;
    }
  }
  if (quillon_run_check(run.get()) != 0) problem = quillon_run_problem(run.get());
  return run;
}

// {"error":…}
const char* ErrorAnswer(const std::string& text) {
  answer = "{\"error\":";
  AppendJsonString(answer, text);
  return (answer += '}').c_str();
}

// A whole CSV run, fed by the worker a slice at a time: its options' run, then the file's.
struct PageRun {
  Run options;
  QuillonCsvRun* csv = nullptr;
  ~PageRun() {
    if (csv) quillon_csv_run_free(csv);
  }
};
std::unique_ptr<PageRun> current_run;

// A piece of output for the worker to keep: 0 the scored rows, 1 the report, 2 the case sheets.
void WritePiece(void*, int which, const char* data, std::size_t size) {
  WriteOutputPiece(which, data, static_cast<int>(size));
}

// A helper's scorer of pieces, with its run's options, and where its last piece's output and
// result are: {output, output size, result, result size}.
struct PageScorer {
  Run options;
  QuillonPieceScorer* scorer = nullptr;
  int answer[4] = {};
  ~PageScorer() {
    if (scorer) quillon_piece_scorer_free(scorer);
  }
};
std::unique_ptr<PageScorer> current_scorer;

}  // namespace

extern "C" {

// The header row as the tool reads it: {"invalidBytes":…,"columns":[…],"delimiter":…,"encoding":…}
// or {"error":…}. `data` is the file's beginning.
const char* qw_csv_header(const char* data, int size, const char* option_lines) {
  std::string problem;
  const Run run = RunWithOptions(option_lines, problem);
  if (!problem.empty()) return ErrorAnswer(problem);
  const QuillonCsvHeader& header = *quillon_csv_header(run.get(), data, static_cast<std::size_t>(size));
  // A statistics package's file is no CSV: quillon-batch reads it as it is.
  if (header.statistics_file)
    return ErrorAnswer(std::string("this is ") + header.statistics_file +
                       ", not a CSV file: the page scores CSV files, and quillon-batch reads this file as it is "
                       "(quillon-batch FILE -o scored.csv)");
  answer = "{\"invalidBytes\":";
  answer += header.invalid_bytes ? "true" : "false";
  answer += ",\"columns\":[";
  for (std::size_t i = 0; i < header.column_count; ++i) {
    if (i) answer += ',';
    AppendJsonString(answer, header.columns[i]);
  }
  answer += "],\"delimiter\":";
  AppendJsonString(answer, std::string(1, header.delimiter));
  answer += ",\"encoding\":";
  AppendJsonString(answer, header.encoding);
  return (answer += '}').c_str();
}

// {"error":…} where the options cannot be taken, else {}. `sheet_paper`: -1 for no case sheets,
// else their paper (0 A4, 1 Letter), computed at the time given.
const char* qw_run_start(double size, const char* option_lines, int with_report, int sheet_paper, int year,
                         int month, int day, int hour, int minute) {
  current_run = std::make_unique<PageRun>();
  std::string problem;
  current_run->options = RunWithOptions(option_lines, problem);
  if (!problem.empty()) {
    current_run.reset();
    return ErrorAnswer(problem);
  }
  const QuillonSheetRequest sheets{sheet_paper, {year, month, day, hour, minute}};
  current_run->csv = quillon_csv_run_new(current_run->options.get(), size, with_report,
                                         sheet_paper >= 0 ? &sheets : nullptr, WritePiece, nullptr);
  return "{}";
}

// 1: feed the next slice; 0: the run has failed, finish it.
int qw_run_feed(const char* data, int size) {
  if (!current_run) return 0;
  return quillon_csv_run_feed(current_run->csv, data, static_cast<std::size_t>(size));
}

// {"status":…,"errors":…}, or {"piecesOut":true} where the helpers hold pieces still: finish
// again once they are back.
const char* qw_run_finish(int read_error) {
  if (!current_run) return "{\"status\":2,\"errors\":\"\"}";
  const int status = quillon_csv_run_finish(current_run->csv, read_error);
  if (status == QUILLON_PIECES_OUT) return "{\"piecesOut\":true}";
  answer = "{\"status\":" + std::to_string(status) + ",\"errors\":";
  AppendJsonString(answer, quillon_csv_run_messages(current_run->csv));
  current_run.reset();
  return (answer += '}').c_str();
}

// The run's rows go to the worker's helpers from the first slice on: 1, or 0 where the run scores
// them itself (a report, case sheets).
int qw_run_hand_pieces() {
  if (!current_run) return 0;
  return quillon_csv_run_hand_pieces(
      current_run->csv, [](void*, const char* setup, std::size_t size) { PiecesBegin(setup, static_cast<int>(size)); },
      [](void*, long sequence, const char* text, std::size_t size, long rows_before) {
        GivePiece(static_cast<int>(sequence), text, static_cast<int>(size), static_cast<int>(rows_before));
      },
      nullptr);
}

// A piece back from a helper: 1 while the run goes on, 0 once it has failed.
int qw_run_deliver(int sequence, const char* output, int output_size, const char* result, int result_size) {
  if (!current_run) return 0;
  return quillon_csv_run_deliver(current_run->csv, sequence, output, static_cast<std::size_t>(output_size), result,
                                 static_cast<std::size_t>(result_size));
}

int qw_run_pieces_out() { return current_run ? static_cast<int>(quillon_csv_run_pieces_out(current_run->csv)) : 0; }

// 1 where the run needs every piece back before the next slice: then feed it no bytes.
int qw_run_awaiting() { return current_run ? quillon_csv_run_awaiting(current_run->csv) : 0; }

// A helper's scorer, made from the run's option lines and the setup its run began with: {} or
// {"error":…}.
const char* qw_piece_begin(const char* option_lines, const char* setup, int size) {
  current_scorer = std::make_unique<PageScorer>();
  std::string problem;
  current_scorer->options = RunWithOptions(option_lines, problem);
  if (problem.empty()) {
    current_scorer->scorer =
        quillon_piece_scorer_new(current_scorer->options.get(), setup, static_cast<std::size_t>(size));
    if (!current_scorer->scorer) problem = "the rows to score came without what they are read by";
  }
  if (problem.empty()) return "{}";
  current_scorer.reset();
  return ErrorAnswer(problem);
}

// A piece scored: where its output and result are, until the next.
const int* qw_piece_score(const char* text, int size, int rows_before) {
  if (!current_scorer) return nullptr;
  PageScorer& s = *current_scorer;
  quillon_piece_score(s.scorer, text, static_cast<std::size_t>(size), rows_before);
  std::size_t output_size = 0, result_size = 0;
  const char* output = quillon_piece_output(s.scorer, &output_size);
  const char* result = quillon_piece_result(s.scorer, &result_size);
  s.answer[0] = static_cast<int>(reinterpret_cast<std::uintptr_t>(output));
  s.answer[1] = static_cast<int>(output_size);
  s.answer[2] = static_cast<int>(reinterpret_cast<std::uintptr_t>(result));
  s.answer[3] = static_cast<int>(result_size);
  return s.answer;
}

}  // extern "C"
