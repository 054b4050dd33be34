/*
 * Scoring runs in a fixed order: the cell's norms go into the table, the rank is computed from
 * that table, and the rank's counts with the table's CellN give the interval. MakeReportInputs
 * then turns the scored case into plain indexes and values for the report.
 */
#include "engine/case_scoring.h"

#include "engine/bayes_engines.h"
#include "engine/percentile_rank.h"

namespace quillon {

ScoredCase ScoreCase(Cell cell, int score, IntervalLevel level, TNormTable& table) {
  LoadNormTable(Index(cell.gender), Index(cell.age_band), table);
  const PercentileRank rank = ComputePercentileRank(table, score);
  ScoredCase s;
  s.cell = cell;
  s.score = score;
  s.level = level;
  s.count_below = rank.count_below;
  s.count_at = rank.count_at;
  s.cell_n = table.CellN;
  s.pr = rank.pr;
  // The level goes in as 95 or 90, not as a fraction; the bounds come back through s.lower and
  // s.upper.
  EstimatePRInterval(table.CellN, rank.count_below, rank.count_at, Percent(level), s.lower, s.upper);
  return s;
}

ScoredCase ScoreCase(Cell cell, int score, IntervalLevel level) {
  TNormTable table;
  return ScoreCase(cell, score, level, table);
}

ReportInputs MakeReportInputs(const ScoredCase& scored, const ReportSettings& settings) {
  ReportInputs in;
  in.gender = Index(scored.cell.gender);
  in.age_band = Index(scored.cell.age_band);
  in.interval = Index(scored.level);
  in.summary = settings.summary ? 1 : 0;
  in.notes = settings.notes;
  in.notes_label = settings.notes_label;
  in.score = scored.score;
  in.pr = scored.pr;
  in.lower = scored.lower;
  in.upper = scored.upper;
  in.results_empty = settings.results_empty;
  return in;
}

}  // namespace quillon
