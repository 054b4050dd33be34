/*
 * Carries one Compute from the worksheet's entries to the report's lines. The entries are checked
 * first, and an empty optional means the run stopped before saving anything. After that the shared
 * NormTable is loaded, and the rank, the interval and the report are worked out from it in turn.
 */
#include "engine/compute_command.h"

#include "engine/bayes_engines.h"
#include "engine/norm_tables.h"
#include "engine/percentile_rank.h"
#include "engine/report.h"
#include "worksheet/metrics_papers.h"

namespace quillon {

std::optional<std::vector<std::string>> RunCompute(const WorksheetEntries& entries,
                                                   bool results_empty, PlatformServices& ui,
                                                   const std::function<void()>& save_inputs) {
  ClearNormTable();
  if (entries.age_band < 0) {
    ui.ShowInformation("You must specify the individual's age group ");
    return std::nullopt;
  }
  if (entries.gender < 0) {
    ui.ShowInformation("You must specify the individual's gender ");
    return std::nullopt;
  }
  // An empty score ends the run without a message from here, unlike a missing age group or gender.
  if (entries.raw_score_text.empty()) return std::nullopt;
  const double value = ParseNumericField(entries.raw_score_text, entries.raw_score_label, ui);
  if (InputErrorFlag) return std::nullopt;
  if (!CheckRawScore(entries.raw_score_label, value, ui)) return std::nullopt;

  save_inputs();

  // Must come before the rank and the interval, which read Freq and CellN from the table.
  LoadNormTable(entries.gender, entries.age_band);
  // Any index but 1 means 95, the same rule ComposeReport uses for the label it prints.
  const Extended level = entries.interval == 1 ? 90 : 95;
  const int score = static_cast<int>(value);  // truncated toward zero
  const PercentileRank rank = ComputePercentileRank(NormTable, score);

  ReportInputs report;
  EstimatePRInterval(NormTable.CellN, rank.count_below, rank.count_at, level, report.lower,
                     report.upper);
  report.gender = entries.gender;
  report.age_band = entries.age_band;
  report.interval = entries.interval;
  report.summary = entries.summary;
  report.notes = entries.notes;
  report.notes_label = entries.notes_label;
  report.score = score;
  report.pr = rank.pr;
  report.results_empty = results_empty;
  return ComposeReport(report);
}

}  // namespace quillon
