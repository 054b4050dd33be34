/*
 * Turns one raw score into a percentile rank, counting half of the ties as below.
 */
#include "engine/percentile_rank.h"

namespace quillon {

PercentileRank ComputePercentileRank(const TNormTable& table, int score) {
  PercentileRank r;
  for (int x = table.MinScore; x <= score - 1; ++x) r.count_below += table.Freq[x];
  r.count_at = table.Freq[score];
  // With 10 below, 4 at and N = 50: (2 + 10) / 50 * 100 = 24.
  const Extended pr = ((r.count_at / 2) + r.count_below) / table.CellN * 100;
  r.pr = static_cast<double>(pr);
  return r;
}

}  // namespace quillon
