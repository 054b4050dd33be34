// The Bayesian interval estimate on a percentile rank.
#pragma once

#include "distributions/extended.h"
#include "engine/mixture_interval.h"

namespace quillon {

// Two-sided interval at `level` percent (95 or 90) on the proportion of the population scoring
// below a person with `count_below` and `count_at` cases below and at the score in a sample of N.
// The bounds are proportions strictly inside (0, 1).
void EstimatePRInterval(Extended n, Extended count_below, Extended count_at, Extended level,
                        Extended& lower, Extended& upper);

}  // namespace quillon
