/*
 * Checks the Beta distribution from its shape parameters to its cumulative probability, along with
 * the support ends and the constants kept for random sampling. Setting parameters tests the first
 * shape, then the second, and the first bound broken becomes the text of an EArgumentError. The
 * log-gamma and incomplete beta functions underneath are also called directly, which tells a
 * numerical fault there from one in the class.
 */
#include "distributions/distrib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "distributions/special_functions.h"

namespace quillon {
namespace {

// Absolute, not relative, because several expected values are 0.
constexpr long double kTol = 1e-10L;

TEST(BetaCdf, ClosedFormsAndEnds) {
  struct Case {
    long double a, b, x, expected;
  };
  const long double pi = std::numbers::pi_v<long double>;
  // Beta(a, 1) has the distribution function x^a, Beta(1, b) has 1 - (1 - x)^b, and Beta(0.5, 0.5)
  // has 2/π · asin(√x): at 0.25 that is 2/π · π/6 = 1/3. Equal shapes give 0.5 at the midpoint.
  // For Beta(2, 3) the polynomial 6x² - 8x³ + 3x⁴ at 0.5 is 1.5 - 1 + 0.1875 = 0.6875.
  const Case cases[] = {
      {1, 1, 0.3L, 0.3L},
      {1, 1, 0.77L, 0.77L},
      {0.5L, 0.5L, 0.25L, 1.0L / 3},
      {0.5L, 0.5L, 0.5L, 0.5L},  // x = (a+1)/(a+b+2): the exchanged form
      {0.5L, 0.5L, 0.9L, 2 / pi * std::asin(std::sqrt(0.9L))},
      {3.5L, 1, 0.4L, std::pow(0.4L, 3.5L)},
      {1, 7.25L, 0.2L, 1 - std::pow(0.8L, 7.25L)},
      {900.5L, 900.5L, 0.5L, 0.5L},
      {2, 3, 0.5L, 0.6875L},
      {0.5L, 2, 0, 0},   // 0 outside the support
      {2, 0.5L, 1, 1},   // 1 outside the support
      {2, 3, -3, 0},
      {2, 3, 1.5L, 1},
      {0.5L, 0.5L, 0, 0},
      {0.5L, 0.5L, 1, 1},
  };
  for (const auto& c : cases) {
    tBeta_distribution beta(c.a, c.b);
    EXPECT_NEAR(beta.Cumulative_probability(c.x), c.expected, kTol)
        << "Beta(" << static_cast<double>(c.a) << ", " << static_cast<double>(c.b) << ") at "
        << static_cast<double>(c.x);
  }
  // The arcsine row again as a literal, so that this check does not rest on the library's asin.
  EXPECT_NEAR(tBeta_distribution(0.5L, 0.5L).Cumulative_probability(0.9L), 0.7951672353L, 1e-10L);
}

TEST(BetaParameters, RefusedValuesRaiseTheBoundInTestOrder) {
  struct Case {
    long double a, b;
    const char* message;
  };
  // Both bounds are exclusive: 0 and 2147483647 are themselves refused.
  const Case cases[] = {
      {0, 1, "0"},
      {1, 0, "0"},
      {-1, 2147483647.0L, "0"},  // Alpha is tested before Beta
      {2147483647.0L, 1, "2147483647"},
      {1, 3e9L, "2147483647"},
      {2147483647.0L, -1, "2147483647"},  // Alpha's upper bound before Beta's lower
  };
  tBeta_distribution beta(2, 3);
  for (const auto& c : cases) {
    try {
      beta.Set_parameters(c.a, c.b, 0);
      ADD_FAILURE() << "accepted " << static_cast<double>(c.a) << ", " << static_cast<double>(c.b);
    } catch (const EArgumentError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_TRUE(beta.Set_parameters(1, 1, -5));  // the third value is not validated
  // The constructor refuses too, so no object with a zero shape comes into being.
  EXPECT_THROW(tBeta_distribution(0, 1), EArgumentError);
}

TEST(BetaParameters, RefusalKeepsTheEarlierDistribution) {
  tBeta_distribution beta(0.5L, 0.5L);
  // Differs from the constructor's shapes, so the checks below prove that the last accepted pair
  // survives: at 0.5, Beta(2, 3) gives 0.6875 but Beta(0.5, 0.5) gives 0.5.
  beta.Set_parameters(2, 3, 0);
  EXPECT_THROW(beta.Set_parameters(-1, 3, 0), EArgumentError);
  EXPECT_EQ(beta.Parameter(1).Value, -1);  // stored before being checked
  EXPECT_EQ(beta.Alpha, 2);
  EXPECT_EQ(beta.Beta, 3);
  EXPECT_NEAR(beta.Cumulative_probability(0.5L), 0.6875L, kTol);
  EXPECT_EQ(beta.Support_low, 0);
  EXPECT_EQ(beta.Support_high, 1);
}

// Near 0 the density goes as x^(a-1), infinite for a = 0.5 but finite for a = 1; b decides the end
// at 1 in the same way.
TEST(BetaSupport, EndsIncludedOnlyWhereTheDensityIsFinite) {
  EXPECT_FALSE(tBeta_distribution(0.5L, 2).In_support(0));
  EXPECT_TRUE(tBeta_distribution(1, 2).In_support(0));
  EXPECT_FALSE(tBeta_distribution(2, 0.5L).In_support(1));
  EXPECT_TRUE(tBeta_distribution(2, 1).In_support(1));
  for (auto [a, b] : {std::pair{0.5L, 0.5L}, {1.0L, 1.0L}, {3.0L, 0.7L}}) {
    tBeta_distribution beta(a, b);
    EXPECT_FALSE(beta.In_support(-0.1L));
    EXPECT_FALSE(beta.In_support(1.1L));
    EXPECT_TRUE(beta.In_support(0.5L));
  }
}

TEST(LnGamma, LanczosValues) {
  EXPECT_NEAR(Ln_gamma(1), 0, kTol);
  // The approximation leaves a small residue where the true logarithm is 0. A special case
  // returning exactly 0 would pass the tolerance above but fail here.
  EXPECT_NE(Ln_gamma(1), 0);
  EXPECT_NEAR(Ln_gamma(2), 0, kTol);
  EXPECT_NE(Ln_gamma(2), 0);
  EXPECT_NEAR(Ln_gamma(0.5L), 0.5723649429L, kTol);
  // The value is above 16,000, hence the wider absolute tolerance.
  EXPECT_NEAR(Ln_gamma(2432.5L), std::lgamma(2432.5L), 1e-9L);
}

TEST(IncompleteBeta, ArithmeticFailureGivesOne) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  EXPECT_EQ(Incomplete_beta(nan, 2, 3), 1);
  EXPECT_EQ(Incomplete_beta(0.5L, nan, 3), 1);
  // A shape so small that z - 1 rounds to -1 makes Ln_gamma divide by zero: a failure, so 1, not
  // the 0 that an infinite ln Γ(a) would give through exp(-inf).
  EXPECT_EQ(Incomplete_beta(0.1L, 1e-20L, 1), 1);
  // 0.1 lies inside the support, so this 1 comes from the failure and not from the upper end.
  EXPECT_EQ(tBeta_distribution(1e-20L, 1).Cumulative_probability(0.1L), 1);
}

// For (2, 3) the scale is √((2·2·3 - 5) / (5 - 2)) = √(7/3); for (0.5, 3) it is the smaller shape.
// In both, the shift is the first shape plus the scale: 2 + 1.5275 and 0.5 + 0.5.
TEST(BetaSampler, ConstantsFollowTheShapes) {
  tBeta_distribution a(2, 3);
  EXPECT_NEAR(a.Sampler_scale, 1.5275252317L, kTol);
  EXPECT_NEAR(a.Sampler_shift, 3.5275252317L, kTol);
  tBeta_distribution b(0.5L, 3);
  EXPECT_EQ(b.Sampler_scale, 0.5L);
  EXPECT_EQ(b.Sampler_shift, 1);
}

}  // namespace
}  // namespace quillon
