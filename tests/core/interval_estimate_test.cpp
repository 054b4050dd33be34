/*
 * Checks the confidence bounds on a percentile rank in two ways: against worked numbers for a few
 * cases, and against the same search run over Boost's incomplete beta function for both genders,
 * three age bands and scores 5 to 25. Both tests load a norm table, take the counts below and at
 * the score from ComputePercentileRank, and hand them with the table's CellN to
 * EstimatePRInterval. Bounds come back as fractions of 1, while ranks and levels are percentages.
 */
#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <cmath>

#include "engine/bayes_engines.h"
#include "engine/norm_tables.h"
#include "engine/percentile_rank.h"

namespace quillon {
namespace {

struct Worked {
  int gender, age, score;
  Extended level;
  // In percent, with half of those at the score counted as below it: the first case gives 100 * (0
  // + 134 / 2) / 1391 = 4.8167.
  double pr;
  double lower_percent, upper_percent;  // to two decimals; NaN where none is stated
  int below, at;
};

TEST(IntervalEstimate, WorkedValues) {
  const double none = std::nan("");
  const Worked cases[] = {
      {0, 0, 5, 95, 4.8167, 0.21, 9.83, 0, 134},
      {0, 0, 12, 95, 49.3889, 45.01, 53.77, 641, 92},
      {0, 0, 12, 90, 49.3889, 45.59, 53.19, 641, 92},
      {1, 2, 25, 95, 99.4245, 98.63, 99.99, 2061, 24},
      {1, 2, 24, 95, 98.7050, none, none, 2055, 6},
  };
  for (const Worked& c : cases) {
    TNormTable t;
    LoadNormTable(c.gender, c.age, t);
    const PercentileRank r = ComputePercentileRank(t, c.score);
    EXPECT_EQ(r.count_below, c.below);
    EXPECT_EQ(r.count_at, c.at);
    EXPECT_NEAR(r.pr, c.pr, 0.00005);
    Extended lower, upper;
    EstimatePRInterval(t.CellN, r.count_below, r.count_at, c.level, lower, upper);
    if (!std::isnan(c.lower_percent)) {
      // A bound near 0.0021 is compared as 0.21; the tolerance is half a unit of the second
      // decimal.
      EXPECT_NEAR(static_cast<double>(lower * 100), c.lower_percent, 0.005) << c.score;
      EXPECT_NEAR(static_cast<double>(upper * 100), c.upper_percent, 0.005) << c.score;
    }
    // A second call with the same inputs must give exactly equal bounds, so nothing left over from
    // the first may change the result.
    Extended lower2, upper2;
    EstimatePRInterval(t.CellN, r.count_below, r.count_at, c.level, lower2, upper2);
    EXPECT_EQ(lower, lower2);
    EXPECT_EQ(upper, upper2);
  }
}

// The same bisection over Boost's ibeta brackets the same quantiles: for every cell, score and
// level the bounds agree to within one final bracket (2^-15), and stay strictly inside (0, 1).
TEST(IntervalEstimate, AgreesWithTheSameSearchOverBoostEverywhere) {
  const Extended bracket = std::ldexp(Extended{1}, -15);
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a) {
      TNormTable t;
      LoadNormTable(g, a, t);
      for (int s = 5; s <= 25; ++s) {
        const PercentileRank r = ComputePercentileRank(t, s);
        EXPECT_GT(r.pr, 0);
        EXPECT_LT(r.pr, 100);
        for (Extended level : {Extended{95}, Extended{90}}) {
          Extended lower, upper;
          EstimatePRInterval(t.CellN, r.count_below, r.count_at, level, lower, upper);
          const PRInterval ref = MixtureInterval(
              t.CellN, r.count_below, r.count_at, level,
              [](Extended x, Extended p, Extended q) { return boost::math::ibeta(p, q, x); });
          EXPECT_LE(std::fabs(lower - ref.lower), bracket) << g << a << " " << s;
          EXPECT_LE(std::fabs(upper - ref.upper), bracket) << g << a << " " << s;
          EXPECT_GT(lower, 0);
          EXPECT_LT(upper, 1);
          EXPECT_LT(lower, upper);
        }
      }
    }
}

}  // namespace
}  // namespace quillon
