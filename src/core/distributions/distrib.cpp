/*
 * Evaluates, inverts and samples the Beta distribution on top of general defaults. Set_parameters
 * has to succeed first: it checks the values, then fills the support, the log-gamma values and the
 * sampler constants that the const methods read. Quantile searches for the point where
 * Cumulative_probability reaches p, with Density as the slope. The default Random_value passes a
 * uniform number to Quantile, while the Beta class draws by rejection instead.
 */
#include "distributions/distrib.h"

#include <algorithm>
#include <cmath>

#include "distributions/special_functions.h"
#include "distributions/uniform_random.h"

namespace quillon {

bool Check_parameter(const tDistribution& distribution, int i) {
  const tParameter_spec& p = distribution.Parameter(i);
  if (p.Integer_valued) {
    Check_bound(kMsgParameterUpperBase + 4 * i, p.Value, p.Upper_bound);
    Fail_if(!Is_integer_value(p.Value), kMsgParameterIntegerBase + 4 * i);
    return true;
  }
  Check_bound(kMsgParameterLowerBase + 4 * i, p.Value, p.Lower_bound);
  Check_bound(kMsgParameterUpperBase + 4 * i, p.Value, p.Upper_bound);
  return true;
}

// ---- tDistribution ---------------------------------------------------------------------------

bool tDistribution::Set_parameters(Extended first, Extended second, Extended third) {
  Parameter(1).Value = first;
  Parameter(2).Value = second;
  Parameter(3).Value = third;
  for (int i = 1; i <= Parameter_count; ++i) Check_parameter(*this, i);
  // A distribution with a narrower support has to set it after this call, which resets both ends.
  Support_low = -kUnbounded;
  Support_high = kUnbounded;
  return true;
}

bool tDistribution::In_support(Extended x) const {
  return Support_low <= x && x <= Support_high;
}

Extended tDistribution::Density(Extended) const { return 0; }

Extended tDistribution::Point_probability(Extended) const { return 0; }

// This default and Interval_probability call each other, so a concrete class must override at
// least one of them or the calls never end.
Extended tDistribution::Cumulative_probability(Extended x) const {
  if (x < Support_low) return 0;
  if (x >= Support_high) return 1;
  return Interval_probability(Support_low, x);
}

Extended tDistribution::Interval_probability(Extended lo, Extended hi) const {
  if (lo < Support_low) lo = Support_low;
  if (hi > Support_high) hi = Support_high;
  Extended r;
  // The interval is closed, so the point mass at lo, which the subtraction removes, is added back.
  // An unbounded hi counts as probability 1 without being evaluated.
  if (hi >= kUnbounded)
    r = 1 - Cumulative_probability(lo) + Point_probability(lo);
  else if (lo <= -kUnbounded)
    r = Cumulative_probability(hi);
  else
    r = Cumulative_probability(hi) - Cumulative_probability(lo) + Point_probability(lo);
  if (r < 0) return 0;
  if (r > 1) return 1;
  return r;
}

bool tDistribution::Has_mean() const { return true; }
bool tDistribution::Has_variance() const { return true; }

Extended tDistribution::Standard_deviation() const {
  Fail_if(!Has_variance(), kMsgNoVariance);
  return std::sqrt(Variance());
}

Extended tDistribution::Random_value() const { return Quantile(Uniform_random()); }

// ---- tContinuous_distribution ----------------------------------------------------------------

Extended tContinuous_distribution::Quantile(Extended p) const {
  Check_bound(kMsgQuantileLowest, p, 0);
  // A p within 5e-12 of 0 or 1 is answered with the end of the support, without a search.
  if (Nearly_equal(0, p)) return Support_low;
  Check_bound(kMsgAtMost, p, 1);
  if (Nearly_equal(1, p)) return Support_high;

  Extended lo = Support_low;
  Extended hi = Support_high;
  Extended x = Has_mean() ? Mean() : (lo + hi) / 2;
  const Extended s = Has_variance() ? 2 * Standard_deviation() : 8;
  // The first bracket is the mean plus and minus two standard deviations, cut to the support.
  // Beta(8, 2) has mean 0.8 and deviation about 0.12, so it starts from about 0.56 to 1.
  if (hi > x + s) hi = x + s;
  if (lo < x - s) lo = x - s;

  // Widen the bracket until it holds p: upward first, then downward.
  while (Cumulative_probability(hi) < p) {
    // The old hi lies below the answer and becomes the new lo, while the distance from x grows
    // eightfold. The second loop mirrors this downward.
    lo = hi;
    hi = x + 8 * (hi - x);
    if (hi > Support_high) hi = Support_high;
  }
  while (Cumulative_probability(lo) > p) {
    hi = lo;
    lo = x + 8 * (lo - x);
    if (lo < Support_low) lo = Support_low;
  }

  x = (lo + hi) / 2;
  Extended xold;
  // The search settles in a few dozen passes for any shapes the program produces; the cap only
  // keeps a pathological argument (a NaN along the way) from hanging the caller.
  constexpr int kMaxPasses = 10000;
  int passes = 0;
  do {
    const Extended d = Cumulative_probability(x) - p;
    const Extended g = Density(x);
    xold = x;
    // When d is exactly 0 both ends move to x, the test below fails, and the midpoint is x itself,
    // which ends the loop.
    if (d <= 0) lo = x;
    if (d >= 0) hi = x;
    // Newton is used when its step |d| / g is shorter than half the bracket. A zero density fails
    // the test, so the division never meets g = 0.
    if ((hi - lo) * g > std::fabs(2 * d))
      x = x - d / g;  // Newton
    else
      x = (lo + hi) / 2;
  } while (!(std::fabs(x - xold) < kTolerance) && ++passes < kMaxPasses);
  return x;
}

// ---- tBeta_distribution ----------------------------------------------------------------------

tBeta_distribution::tBeta_distribution(Extended a, Extended b) {
  Parameter_count = 2;
  for (int i = 1; i <= 2; ++i) {
    Parameter(i).Integer_valued = false;
    Parameter(i).Lower_bound = 0;
    Parameter(i).Upper_bound = kUnbounded;
  }
  // The bounds above must be in place first, because this call checks against them. The third
  // value is stored but not checked, as Parameter_count is 2.
  Set_parameters(a, b, 0);
}

bool tBeta_distribution::Set_parameters(Extended first, Extended second, Extended third) {
  // Raises before any derived field is touched. It also sets an unbounded support, so the range 0
  // to 1 has to be assigned after it.
  const bool result = tContinuous_distribution::Set_parameters(first, second, third);
  Alpha = first;
  Beta = second;
  Shape_sum = Alpha + Beta;
  ln_gamma_sum_ = Ln_gamma(Shape_sum);
  ln_gamma_alpha_ = Ln_gamma(Alpha);
  ln_gamma_beta_ = Ln_gamma(Beta);
  Log_norm = ln_gamma_sum_ - ln_gamma_alpha_ - ln_gamma_beta_;
  Support_low = 0;
  Support_high = 1;
  // With both shapes above 1 the sum exceeds 2 and the divisor is positive: shapes 3 and 2 give
  // sqrt((12 - 5) / 3), about 1.53.
  if (Alpha > 1 && Beta > 1)
    Sampler_scale = std::sqrt((2 * Alpha * Beta - Shape_sum) / (Shape_sum - 2));
  else
    Sampler_scale = std::min(Alpha, Beta);
  Sampler_shift = Alpha + Sampler_scale;
  return result;
}

bool tBeta_distribution::In_support(Extended x) const {
  // Below shape 1 the density grows without limit at that end, so the end point is left out of the
  // support.
  const bool low_ok = Alpha < 1 ? x > 0 : x >= 0;
  const bool high_ok = Beta < 1 ? x < 1 : x <= 1;
  return low_ok && high_ok;
}

Extended tBeta_distribution::Density(Extended x) const {
  // At these ends the general formula would multiply 0 by an infinite logarithm and give NaN, so
  // the limit is returned directly.
  if (Alpha == 1 && x == 0) return Beta;
  if (Beta == 1 && x == 1) return Alpha;
  if (x <= 0 || x >= 1) return 0;
  return std::exp((Alpha - 1) * std::log(x) + Log_norm + (Beta - 1) * std::log(1 - x));
}

Extended tBeta_distribution::Cumulative_probability(Extended x) const {
  if (In_support(x))
    return Incomplete_beta(x, Alpha, Beta, ln_gamma_sum_, ln_gamma_alpha_, ln_gamma_beta_);
  // Also reached for an end point that In_support excludes: 0 gives 0 and 1 gives 1.
  return x <= 0 ? 0 : 1;
}

Extended tBeta_distribution::Mean() const { return Alpha / Shape_sum; }

Extended tBeta_distribution::Variance() const {
  return Mean() * Beta / Shape_sum / (Shape_sum + 1);
}

Extended tBeta_distribution::Random_value() const {
  static const Extended kLn4 = std::log(4.0L);
  for (;;) {
    const Extended u1 = Uniform_random();
    // Each pass takes two uniform numbers, so the generator's state after a call depends on how
    // many candidates were refused.
    const Extended v = std::log(u1 / (1 - u1)) / Sampler_scale;
    const Extended w = Alpha * std::exp(v);
    const Extended lhs = Shape_sum * std::log(Shape_sum / (Beta + w)) + Sampler_shift * v - kLn4;
    const Extended u2 = Uniform_random();
    if (!(lhs < std::log(u1 * u1 * u2))) return w / (Beta + w);
  }
}

}  // namespace quillon
