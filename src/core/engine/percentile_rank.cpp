#include "engine/percentile_rank.h"

namespace quillon {

PercentileRank ComputePercentileRank(const TNormTable& table, int score) {
  PercentileRank r;
  for (int x = table.MinScore; x <= score - 1; ++x) r.count_below += table.Freq[x];
  r.count_at = table.Freq[score];
  // (count at / 2 + count below) / N * 100 as one correctly rounded division: 50 (2 below + at)
  // is a whole number far below 2^53, so only the division rounds, and every type and platform
  // (x87, double, WebAssembly, ARM64) stores the double nearest the exact rank. For all 126 pairs
  // of cell and score this is the value the 80-bit evaluation in that order stores; the reference
  // table's pr_double column holds each, made from exact fractions.
  const double doubled = 2 * static_cast<double>(r.count_below) + static_cast<double>(r.count_at);
  r.pr = 50.0 * doubled / table.CellN;
  return r;
}

}  // namespace quillon
