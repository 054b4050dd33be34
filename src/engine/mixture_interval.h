// The bisection behind the interval estimate, generic in the Beta distribution function so that
// the benchmarks can run the very same search over a reference implementation.
#pragma once

#include <cmath>

#include "distributions/extended.h"

namespace quillon {

struct PRInterval {
  Extended lower = 0;
  Extended upper = 0;
};

// `cdf(x, a, b)` is the Beta(a, b) distribution function at x. Each bound is the p-quantile of
// the equal-weight mixture of Beta(c + 0.5, N - c + 0.5), c = below .. below + at, found by
// exactly 15 halvings of [0, 1] with no early exit.
template <typename BetaCdf>
PRInterval MixtureInterval(Extended n, Extended count_below, Extended count_at, Extended level,
                           BetaCdf&& cdf) {
  const Extended targets[2] = {((100 - level) / 2) / 100, ((100 - level) / 2 + level) / 100};
  Extended bounds[2];
  for (int b = 0; b < 2; ++b) {
    const Extended p = targets[b];
    Extended low = 0, high = 1;
    for (int step = 0; step < 15; ++step) {
      const Extended mid = (low + high) / 2;
      const long k = std::lrint(count_at);  // nearest, halves to even
      Extended m = 0;
      for (long j = 0; j <= k; ++j) {
        const Extended c = count_below + j;
        m += cdf(mid, c + 0.5L, (n - c) + 0.5L) / (count_at + 1);
      }
      if (m <= p)
        low = mid;
      else
        high = mid;  // also when m is not a number
    }
    bounds[b] = (low + high) / 2;
  }
  return {bounds[0], bounds[1]};
}

}  // namespace quillon
