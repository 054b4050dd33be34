// The mid-point percentile rank of a raw score against a loaded norm table.
#pragma once

#include "distributions/extended.h"
#include "engine/norm_tables.h"

namespace quillon {

struct PercentileRank {
  Extended count_below = 0;  // cases scoring below s
  Extended count_at = 0;     // cases scoring s
  double pr = 0;             // (count_at / 2 + count_below) / N * 100
};

PercentileRank ComputePercentileRank(const TNormTable& table, int score);

}  // namespace quillon
