// The bisection behind the interval estimate. Each bound is the p-quantile of the equal-weight
// mixture of Beta(c + 0.5, N - c + 0.5), c = below .. below + at, found by exactly 15 halvings of
// [0, 1] with no early exit. The search is written once, over a decision "M(mid) <= p", so that the
// term-by-term sum, the fast evaluation and a reference library all run the very same steps.
#pragma once

#include <cmath>

#include "distributions/extended.h"

namespace quillon {

struct PRInterval {
  Extended lower = 0;
  Extended upper = 0;
};

// `at_most(mid, p)` answers whether the mixture's distribution function at mid is at most p
// (false also when it is not a number).
template <typename AtMost>
PRInterval BisectMixture(Extended level, AtMost&& at_most) {
  const Extended targets[2] = {((100 - level) / 2) / 100, ((100 - level) / 2 + level) / 100};
  Extended bounds[2];
  for (int b = 0; b < 2; ++b) {
    const Extended p = targets[b];
    Extended low = 0, high = 1;
    for (int step = 0; step < 15; ++step) {
      const Extended mid = (low + high) / 2;
      if (at_most(mid, p))
        low = mid;
      else
        high = mid;
    }
    bounds[b] = (low + high) / 2;
  }
  return {bounds[0], bounds[1]};
}

// The mixture's distribution function at x, term by term in the prescribed order: K + 1 terms,
// K = count at rounded to the nearest integer (halves to even), each divided by (count at + 1).
// `cdf(x, a, b)` is the Beta(a, b) distribution function.
template <typename BetaCdf>
Extended TermByTermMixture(Extended x, Extended n, Extended count_below, Extended count_at,
                           BetaCdf&& cdf) {
  const long k = std::lrint(count_at);
  Extended m = 0;
  for (long j = 0; j <= k; ++j) {
    const Extended c = count_below + j;
    m += cdf(x, c + 0.5L, (n - c) + 0.5L) / (count_at + 1);
  }
  return m;
}

// The search with the term-by-term sum at every step: the reference that any faster evaluation
// must match bound for bound.
template <typename BetaCdf>
PRInterval MixtureInterval(Extended n, Extended count_below, Extended count_at, Extended level,
                           BetaCdf&& cdf) {
  return BisectMixture(level, [&](Extended mid, Extended p) {
    return TermByTermMixture(mid, n, count_below, count_at, cdf) <= p;
  });
}

}  // namespace quillon
