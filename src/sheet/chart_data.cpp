/*
 * Gathers what a chart shows of one scored case: the frequency counts of its normative cell, read
 * from the norm table, and the rank and bounds both as numbers for placing and as texts for
 * printing.
 */
#include "sheet/chart_data.h"

#include "engine/case_vocabulary.h"
#include "engine/norm_tables.h"
#include "text/number_format.h"

namespace quillon {

ChartData ChartDataFor(const ScoredCase& scored) {
  ChartData d;
  TNormTable table;
  LoadNormTable(Index(scored.cell.gender), Index(scored.cell.age_band), table);
  // The table is indexed by raw score, the array from zero: score 5 goes to slot 0, 25 to slot 20.
  for (int s = kMinRawScore; s <= kMaxRawScore; ++s)
    d.counts[s - kMinRawScore] = static_cast<int>(table.Freq[s]);
  d.title = CellTitle(scored.cell) + ", N = " + WithThousands(scored.cell_n);
  d.score = scored.score;
  d.pr = scored.pr;
  d.lower = static_cast<double>(scored.lower * 100);
  d.upper = static_cast<double>(scored.upper * 100);
  // The report's own roundings: the rank without decimals up to 99, with one above.
  d.pr_text = FormatFixed(scored.pr, 0, scored.pr > 99 ? 1 : 0);
  d.lower_text = FormatFixed(scored.lower * 100, 0, 1);
  d.upper_text = FormatFixed(scored.upper * 100, 0, 1);
  d.level = Percent(scored.level);
  return d;
}

}  // namespace quillon
