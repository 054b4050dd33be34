// Density, quantile, moments, interval probabilities, random variates and the generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <limits>
#include <vector>

#include "distributions/distrib.h"
#include "distributions/uniform_random.h"

namespace quillon {
namespace {

// A Beta distribution that notes every point its distribution function is asked for.
class CountingBeta : public tBeta_distribution {
 public:
  using tBeta_distribution::tBeta_distribution;
  Extended Cumulative_probability(Extended x) const override {
    points.push_back(x);
    return tBeta_distribution::Cumulative_probability(x);
  }
  mutable std::vector<Extended> points;
};

TEST(Quantile, WorkedValuesAndRoundTrip) {
  struct Case {
    long double a, b, p, expected;
  };
  const Case cases[] = {
      {2, 3, 0.3L, 0.2723839421L},
      {0.5L, 0.5L, 0.2L, 0.0954915028L},
      {10, 0.5L, 0.001L, 0.5744027377L},
      {10, 0.5L, 0.05L, 0.8213132934L},
  };
  for (const Case& c : cases) {
    tBeta_distribution beta(c.a, c.b);
    const long double x = beta.Quantile(c.p);
    EXPECT_NEAR(x, c.expected, 1e-9L) << static_cast<double>(c.p);
    EXPECT_NEAR(beta.Cumulative_probability(x), c.p, 1e-10L);
  }
}

TEST(Quantile, Beta10HalfIsFoundBelowTheFirstBracket) {
  CountingBeta beta(10, 0.5L);
  const long double x = beta.Mean();
  const long double s = 2 * beta.Standard_deviation();
  beta.Quantile(0.001L);
  EXPECT_TRUE(std::any_of(beta.points.begin(), beta.points.end(),
                          [&](long double p) { return p < x - s; }));
}

TEST(Quantile, EndsWithoutSearchAndRefusals) {
  CountingBeta beta(2, 3);
  EXPECT_EQ(beta.Quantile(0), 0);
  EXPECT_EQ(beta.Quantile(1e-13L), 0);
  EXPECT_EQ(beta.Quantile(1), 1);
  EXPECT_EQ(beta.Quantile(1 - 1e-13L), 1);
  EXPECT_TRUE(beta.points.empty());
  const std::pair<long double, const char*> refused[] = {{-0.1L, "0"}, {1.5L, "1"}};
  for (const auto& [p, message] : refused) {
    try {
      beta.Quantile(p);
      ADD_FAILURE() << static_cast<double>(p);
    } catch (const EArgumentError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// Over shapes from 0.5 to 2,500 and probabilities across (0, 1): the quantile inverts the
// distribution function and agrees with Boost's ibeta_inv, and the search always ends.
// The search stops on an absolute step below 5e-12, so where the density at the quantile is
// large (shape 0.5 and a quantile within 1e-11 of an end) F(Q(p)) can miss p by up to about
// density x 1e-11; everywhere else it is held to 1e-10.
TEST(Quantile, PropertyOverAGridOfShapes) {
  const long double shapes[] = {0.5L, 0.9L, 1, 1.5L, 3, 10, 60, 400, 2500};
  const long double ps[] = {1e-6L, 0.001L, 0.025L, 0.1L, 0.3L, 0.5L, 0.7L, 0.9L, 0.975L, 0.999L, 1 - 1e-6L};
  std::size_t most_evaluations = 0;
  long double worst_roundtrip = 0, worst_boost = 0;
  for (long double a : shapes)
    for (long double b : shapes)
      for (long double p : ps) {
        CountingBeta beta(a, b);
        const long double x = beta.Quantile(p);
        most_evaluations = std::max(most_evaluations, beta.points.size());
        const long double miss = std::fabs(beta.Cumulative_probability(x) - p);
        const long double allowed = std::max(1e-10L, 1e-11L * beta.Density(x));
        EXPECT_LE(miss, allowed) << static_cast<double>(a) << " " << static_cast<double>(b) << " "
                                 << static_cast<double>(p);
        if (allowed == 1e-10L) worst_roundtrip = std::max(worst_roundtrip, miss);
        worst_boost = std::max(worst_boost, std::fabs(x - boost::math::ibeta_inv(a, b, p)));
      }
  EXPECT_LT(worst_roundtrip, 1e-10L);
  EXPECT_LT(worst_boost, 1e-9L);
  EXPECT_LT(most_evaluations, 200u);
  RecordProperty("most_cdf_evaluations", static_cast<int>(most_evaluations));
  std::printf("largest |F(Q(p)) - p| %.3g, largest |Q - ibeta_inv| %.3g, most evaluations %zu\n",
              static_cast<double>(worst_roundtrip), static_cast<double>(worst_boost),
              most_evaluations);
}

TEST(Moments, MeanVarianceDeviation) {
  // A few rounding errors of the extended type: each moment is a handful of operations.
  const Extended ulps = 8 * std::numeric_limits<Extended>::epsilon();
  tBeta_distribution beta(2, 3);
  EXPECT_NEAR(beta.Mean(), 0.4L, 0.4L * ulps);
  EXPECT_NEAR(beta.Variance(), 0.04L, 0.04L * ulps);
  EXPECT_NEAR(beta.Standard_deviation(), 0.2L, 0.2L * ulps);
}

TEST(Density, InsideAndAtTheEnds) {
  struct Case {
    long double a, b, x, expected;
  };
  const Case cases[] = {
      {2, 3, 0.5L, 1.5L},  {2, 3, 0, 0},   {2, 3, 1, 0},     {1, 3, 0, 3},
      {2, 1, 1, 2},        {0.5L, 0.5L, 0, 0}, {0.5L, 0.5L, 1, 0}, {2, 3, -1, 0},
      {2, 3, 2, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(tBeta_distribution(c.a, c.b).Density(c.x), c.expected, 1e-10L)
        << static_cast<double>(c.a) << " " << static_cast<double>(c.b) << " "
        << static_cast<double>(c.x);
}

// Tolerances of 1e-10: the six-term Lanczos log-gamma carries relative errors near 1e-11.
TEST(IntervalProbability, LimitedToTheSupportAndToZeroOne) {
  tBeta_distribution beta(2, 3);
  EXPECT_NEAR(beta.Interval_probability(0.2L, 0.5L), 0.5067L, 1e-10L);
  EXPECT_NEAR(beta.Interval_probability(-5, 0.5L), 0.6875L, 1e-10L);
  EXPECT_EQ(beta.Interval_probability(0.5L, 0.2L), 0);
  EXPECT_EQ(beta.Interval_probability(0, 7), 1);
  for (long double x : {-1.0L, 0.0L, 0.3L, 1.0L}) EXPECT_EQ(beta.Point_probability(x), 0);
}

TEST(UniformRandom, FixedSeedSequence) {
  Restart_uniform_random();
  EXPECT_NEAR(Uniform_random(), 0.5218831019L, 5e-11L);
  EXPECT_NEAR(Uniform_random(), 0.1752744006L, 5e-11L);
  EXPECT_NEAR(Uniform_random(), 0.1156913916L, 5e-11L);
  for (int i = 0; i < 100000; ++i) {
    const long double u = Uniform_random();
    ASSERT_GT(u, 0);
    ASSERT_LT(u, 1);
  }
}

TEST(RandomValue, FirstBetaVariatesAndTheirAttempts) {
  Restart_uniform_random();
  std::vector<long double> u(11);
  for (auto& v : u) v = Uniform_random();
  Restart_uniform_random();
  tBeta_distribution beta(2, 3);
  EXPECT_NEAR(beta.Random_value(), 0.4138371614L, 1e-9L);
  EXPECT_NEAR(beta.Random_value(), 0.1497004966L, 1e-9L);
  EXPECT_NEAR(beta.Random_value(), 0.3186813335L, 1e-9L);
  // One, one and three attempts of two draws each: ten draws in all.
  EXPECT_EQ(Uniform_random(), u[10]);
}

// With the fixed seed the outcome is the same at every run, so this never fails by chance; a
// wrong algorithm would move the mean, the variance or the shape well past these bounds.
TEST(RandomValue, BetaVariatesFollowTheDistribution) {
  Restart_uniform_random();
  tBeta_distribution beta(2, 3);
  constexpr int n = 100000;
  std::vector<long double> v(n);
  long double sum = 0;
  for (auto& x : v) {
    x = beta.Random_value();
    sum += x;
  }
  const long double mean = sum / n;
  long double ss = 0;
  for (long double x : v) ss += (x - mean) * (x - mean);
  const long double variance = ss / (n - 1);
  // Five standard errors: sd 0.2 gives 0.00063 for the mean; the variance's is about 0.00012.
  EXPECT_NEAR(mean, 0.4L, 5 * 0.2L / std::sqrt(static_cast<long double>(n)));
  EXPECT_NEAR(variance, 0.04L, 0.0006L);
  std::sort(v.begin(), v.end());
  long double d = 0;
  for (int i = 0; i < n; ++i) {
    const long double f = beta.Cumulative_probability(v[i]);
    d = std::max({d, f - static_cast<long double>(i) / n, static_cast<long double>(i + 1) / n - f});
  }
  EXPECT_LT(d * std::sqrt(static_cast<long double>(n)), 1.95L);  // KS at the 0.1% level
}

TEST(IntegerValues, NearlyEqualWithinFiveTimesTenToTheMinusTwelve) {
  EXPECT_TRUE(Is_integer_value(3.000000000001L));
  EXPECT_FALSE(Is_integer_value(3.00000000001L));
  EXPECT_FALSE(Is_integer_value(3.5L));
  EXPECT_FALSE(Is_integer_value(2147483647.0L));
  EXPECT_TRUE(Is_integer_value(-7));
}

// A distribution of the family with an integer-valued parameter and no variance, to reach the
// checks that the Beta distribution never uses.
class CountDistribution : public tContinuous_distribution {
 public:
  CountDistribution() {
    Parameter_count = 1;
    Parameter(1).Integer_valued = true;
    Parameter(1).Upper_bound = 100;
  }
  bool Has_variance() const override { return false; }
  Extended Mean() const override { return 0; }
  Extended Variance() const override { return 0; }
};

TEST(ArgumentErrors, IntegerParametersAndMissingVariance) {
  CountDistribution d;
  EXPECT_TRUE(d.Set_parameters(7, 0, 0));
  const std::pair<long double, const char*> refused[] = {
      {100, "100"}, {250.5L, "100"}, {7.5L, ""}};  // the bound is tested before integrality
  for (const auto& [value, message] : refused) {
    try {
      d.Set_parameters(value, 0, 0);
      ADD_FAILURE() << static_cast<double>(value);
    } catch (const EArgumentError& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
  try {
    d.Standard_deviation();
    ADD_FAILURE();
  } catch (const EArgumentError& e) {
    EXPECT_STREQ(e.what(), "");
  }
  EXPECT_THROW(Fail_if(true, 1363), EArgumentError);
  EXPECT_TRUE(Fail_if(false, 1363));
}

}  // namespace
}  // namespace quillon
