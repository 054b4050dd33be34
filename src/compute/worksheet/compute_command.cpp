/*
 * Turns the worksheet's entries into report lines in one pass. Each check can end the command
 * early with nothing returned, so the inputs are saved and the case scored only once the age
 * group, gender and raw score have all passed. Scoring and composing then work on that one checked
 * score.
 */
#include "worksheet/compute_command.h"

#include "engine/case_scoring.h"
#include "engine/norm_tables.h"
#include "worksheet/metrics_papers.h"

namespace quillon {

std::optional<std::vector<std::string>> RunCompute(const WorksheetEntries& entries,
                                                   bool results_empty, PlatformServices& services,
                                                   const std::function<void()>& save_inputs,
                                                   ScoredCase* scored_out) {
  ClearNormTable();
  if (!entries.age_band) {
    services.ShowInformation("You must specify the individual's age group ");
    return std::nullopt;
  }
  if (!entries.gender) {
    services.ShowInformation("You must specify the individual's gender ");
    return std::nullopt;
  }
  if (entries.raw_score_text.empty()) return std::nullopt;
  const double value = ParseNumericField(entries.raw_score_text, entries.raw_score_label, services);
  // ParseNumericField returns 0 for unreadable text, so the flag, set afresh by that call, is what
  // tells a failure from a typed 0.
  if (InputErrorFlag) return std::nullopt;
  if (!CheckRawScore(entries.raw_score_label, value, services)) return std::nullopt;

  save_inputs();

  // The range check saw the value before truncation: 12.7 is checked as 12.7 and scored as 12.
  const int score = static_cast<int>(value);  // truncated toward zero
  const ScoredCase scored =
      ScoreCase({*entries.gender, *entries.age_band}, score, entries.interval, NormTable);
  ReportSettings settings;
  settings.summary = entries.summary;
  settings.notes = entries.notes;
  settings.notes_label = entries.notes_label;
  settings.results_empty = results_empty;
  // Written only after scoring, so a refused entry leaves the caller's earlier case untouched.
  if (scored_out) *scored_out = scored;
  return ComposeReport(MakeReportInputs(scored, settings));
}

}  // namespace quillon
