// The fast interval search decides every bisection step as the term-by-term sum does: its bounds
// equal the term-by-term search's bit for bit, on the built-in cells and on random cells far
// beyond them.
#include "engine/fast_mixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <boost/math/special_functions/beta.hpp>

#include "engine/norm_tables.h"
#include "engine/percentile_rank.h"

namespace quillon {
namespace {

// The same value of the extended type, whatever its width: equal, or both NaN.
bool SameValue(Extended a, Extended b) { return a == b || (std::isnan(a) && std::isnan(b)); }

struct Tally {
  long cases = 0, steps = 0, fallbacks = 0;
};

void ExpectSameBounds(Extended n, Extended below, Extended at, Extended level, Tally& tally) {
  IntervalSearchStats stats;
  const PRInterval fast = FastMixtureInterval(n, below, at, level, &stats);
  const PRInterval literal = TermByTermMixtureInterval(n, below, at, level);
  EXPECT_TRUE(SameValue(fast.lower, literal.lower) && SameValue(fast.upper, literal.upper))
      << "N " << n << ", below " << below << ", at " << at << ", level " << level << ": "
      << static_cast<double>(fast.lower) << " / " << static_cast<double>(literal.lower) << ", "
      << static_cast<double>(fast.upper) << " / " << static_cast<double>(literal.upper);
  EXPECT_EQ(stats.steps, 30);
  ++tally.cases;
  tally.steps += stats.steps;
  tally.fallbacks += stats.fallbacks;
}

// The recurrence itself, against Boost's ibeta averaged term by term in long double: Boost is
// accurate to a few ulp, so the difference is the fast value's own error plus the family's first
// term's (the Lanczos ln Γ, below 1e-9).
TEST(FastMixture, ValueAgreesWithBoostsMixture) {
  struct Case {
    Extended n, below, at;
  };
  const Case cases[] = {{2085, 0, 771}, {1391, 641, 92}, {2085, 2061, 24}, {20000, 5000, 3000}, {1, 0, 1}};
  for (const Case& c : cases)
    for (Extended x : {0.001L, 0.01L, 0.1L, 0.18L, 0.25L, 0.5L, 0.75L, 0.99L}) {
      FastMixture fast(c.n, c.below, c.at);
      Extended m = 0;
      ASSERT_TRUE(fast.Evaluate(x, m));
      Extended reference = 0;
      for (Extended j = 0; j <= c.at; ++j)
        reference += boost::math::ibeta(c.below + j + 0.5L, c.n - c.below - j + 0.5L, x);
      reference /= c.at + 1;
      EXPECT_NEAR(static_cast<double>(m), static_cast<double>(reference), 1e-9)
          << "N " << c.n << ", below " << c.below << ", at " << c.at << ", x " << static_cast<double>(x);
    }
}

TEST(FastMixture, EveryBuiltInBoundEqualsTheTermByTermSearch) {
  Tally tally;
  for (int g = 0; g < kGenderCount; ++g)
    for (int a = 0; a < kAgeBandCount; ++a) {
      TNormTable t;
      LoadNormTable(g, a, t);
      for (int s = kMinRawScore; s <= kMaxRawScore; ++s) {
        const PercentileRank r = ComputePercentileRank(t, s);
        for (Extended level : {95.0L, 90.0L}) ExpectSameBounds(t.CellN, r.count_below, r.count_at, level, tally);
      }
    }
  EXPECT_EQ(tally.cases, 252);
  EXPECT_LT(tally.fallbacks * 100, tally.steps) << "the fast value must decide almost every step";
  std::printf("built-in cells: %ld searches, %ld steps, %ld decided term by term\n", tally.cases,
              tally.steps, tally.fallbacks);
}

TEST(FastMixture, ExtremeCellsEqualTheTermByTermSearch) {
  struct Case {
    Extended n, below, at;
  };
  const Case cases[] = {
      {1, 0, 0},         {1, 0, 1},        {1, 1, 0},           {2, 0, 2},
      {20000, 0, 0},     {20000, 20000, 0}, {20000, 19999, 1},  {20000, 0, 3000},
      {20000, 17000, 3000}, {20000, 8000, 4000},
      // Near ties: the mixture lies within about 1e-17 of the target at a bisection point, and
      // only the term-by-term fallback decides them right.
      {1024, 0, 1024},   {1224, 440, 784},
  };
  Tally tally;
  for (const Case& c : cases)
    for (Extended level : {95.0L, 90.0L}) ExpectSameBounds(c.n, c.below, c.at, level, tally);
}

// Random cells under fixed seeds, in four shards that ctest runs side by side: N from 1 to 20,000,
// any count below, count at log-uniform from 0 to 800 (the term-by-term reference costs one
// incomplete beta a term), both levels.
class RandomCells : public ::testing::TestWithParam<int> {};

TEST_P(RandomCells, EqualTheTermByTermSearch) {
  std::mt19937_64 rng(20261216 + GetParam());
  Tally tally;
  for (int i = 0; i < 1250; ++i) {
    const long n = std::uniform_int_distribution<long>(1, 20000)(rng);
    const long below = std::uniform_int_distribution<long>(0, n)(rng);
    const long room = std::min<long>(n - below, 800);
    const double u = std::uniform_real_distribution<double>(0, 1)(rng);
    const long at = std::min<long>(room, static_cast<long>(std::exp(u * std::log(room + 1.0))) - 1 + (room == 0));
    for (Extended level : {95.0L, 90.0L}) ExpectSameBounds(n, below, std::max(0L, at), level, tally);
  }
  EXPECT_LT(tally.fallbacks * 100, tally.steps) << "the fast value must decide almost every step";
  std::printf("shard %d: %ld searches, %ld steps, %ld decided term by term\n", GetParam(),
              tally.cases, tally.steps, tally.fallbacks);
}

INSTANTIATE_TEST_SUITE_P(FixedSeeds, RandomCells, ::testing::Values(0, 1, 2, 3));

}  // namespace
}  // namespace quillon
