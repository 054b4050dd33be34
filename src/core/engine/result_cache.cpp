/*
 * Scores a combination of cell, raw score and level when it is first asked for and keeps the
 * result for the rest of the process. The rows point into that store, and the columns are filled
 * from the rows, so both forms agree in order and values.
 */
#include "engine/result_cache.h"

#include <array>

#include "engine/case_vocabulary.h"

namespace quillon {

const ScoredCase& CachedScore(Cell cell, int score, IntervalLevel level) {
  static std::array<std::optional<ScoredCase>, kResultCount> cache;
  // Male, middle band, score 7 at 90% gives ((1 * 3 + 1) * 21 + 2) * 2 + 1 = 173.
  std::optional<ScoredCase>& slot = cache[ResultIndex(cell, score, level)];
  if (!slot) slot = ScoreCase(cell, score, level);
  return *slot;
}

std::vector<NormTableRow> NormTableRows(std::optional<IntervalLevel> only) {
  std::vector<NormTableRow> rows;
  for (int g = 0; g < kGenderCount; ++g)
    for (int a = 0; a < kAgeBandCount; ++a)
      for (int s = kMinRawScore; s <= kMaxRawScore; ++s)
        for (const IntervalLevel level : {IntervalLevel::k95, IntervalLevel::k90}) {
          if (only && level != *only) continue;
          const Cell cell{*GenderFromIndex(g), *AgeBandFromIndex(a)};
          // The pointer stays valid because the cache is static, has a fixed size and never
          // refills a slot.
          rows.push_back({cell, s, level, &CachedScore(cell, s, level)});
        }
  return rows;
}

NormTableColumns NormTableAsColumns(std::optional<IntervalLevel> only) {
  NormTableColumns c;
  for (const NormTableRow& r : NormTableRows(only)) {
    c.gender.push_back(kGenderNames[Index(r.cell.gender)]);
    c.age_band.push_back(kAgeBandNames[Index(r.cell.age_band)]);
    c.score.push_back(r.score);
    c.level.push_back(Percent(r.level));
    c.count_below.push_back(static_cast<int>(r.result->count_below));
    c.count_at.push_back(static_cast<int>(r.result->count_at));
    c.cell_n.push_back(r.result->cell_n);
    c.pr.push_back(r.result->pr);
    // Scaled in Extended first, then narrowed to double.
    c.pr_lower.push_back(static_cast<double>(r.result->lower * 100));
    c.pr_upper.push_back(static_cast<double>(r.result->upper * 100));
  }
  return c;
}

}  // namespace quillon
