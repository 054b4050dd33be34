// A small family of probability distributions: the abstract tDistribution and
// tContinuous_distribution, and the Beta distribution that the interval estimate evaluates.
#pragma once

#include <array>
#include <cstdint>

#include "distributions/argument_checks.h"
#include "distributions/extended.h"
#include "distributions/special_functions.h"

namespace quillon {

struct tParameter_spec {
  Extended Value = 0;
  bool Integer_valued = false;
  Extended Lower_bound = 0;  // the value must lie above it
  Extended Upper_bound = 0;  // the value must lie below it
};

class tDistribution {
 public:
  virtual ~tDistribution() = default;

  // Stores all three values, then checks the first Parameter_count of them; the first refused
  // value raises EArgumentError. On refusal the stored values stay but nothing derived changes.
  virtual bool Set_parameters(Extended first, Extended second, Extended third);
  virtual bool In_support(Extended x) const;
  virtual Extended Density(Extended x) const;
  virtual Extended Point_probability(Extended x) const;
  virtual Extended Cumulative_probability(Extended x) const;
  virtual Extended Interval_probability(Extended lo, Extended hi) const;
  virtual Extended Quantile(Extended p) const = 0;
  virtual bool Has_mean() const;
  virtual bool Has_variance() const;
  virtual Extended Mean() const = 0;
  virtual Extended Variance() const = 0;
  virtual Extended Standard_deviation() const;
  virtual Extended Random_value() const;

  // Parameters are numbered 1 to 3.
  tParameter_spec& Parameter(int i) { return Parameters[i - 1]; }
  const tParameter_spec& Parameter(int i) const { return Parameters[i - 1]; }

  std::uint8_t Parameter_count = 0;
  std::array<tParameter_spec, 3> Parameters{};
  Extended Support_low = 0;
  Extended Support_high = 0;
};

class tContinuous_distribution : public tDistribution {
 public:
  // Bracketing, then a safeguarded Newton iteration on Cumulative_probability - p.
  Extended Quantile(Extended p) const override;
};

class tBeta_distribution : public tContinuous_distribution {
 public:
  // Raises EArgumentError when a or b is not in (0, 2147483647).
  tBeta_distribution(Extended a, Extended b);

  bool Set_parameters(Extended first, Extended second, Extended third) override;
  bool In_support(Extended x) const override;
  Extended Density(Extended x) const override;
  Extended Cumulative_probability(Extended x) const override;
  Extended Mean() const override;
  Extended Variance() const override;
  // Cheng's algorithm BA.
  Extended Random_value() const override;

  Extended Alpha = 0;
  Extended Beta = 0;
  Extended Log_norm = 0;  // ln(1 / B(Alpha, Beta))
  Extended Shape_sum = 0;
  Extended Sampler_scale = 0;
  Extended Sampler_shift = 0;

 private:
  // ln Γ of Shape_sum, Alpha and Beta, kept from Set_parameters for the distribution function.
  Extended ln_gamma_sum_ = 0;
  Extended ln_gamma_alpha_ = 0;
  Extended ln_gamma_beta_ = 0;
};

// Check of parameter i (1 to 3) of a distribution against its bounds, and its integrality when
// it is integer-valued.
bool Check_parameter(const tDistribution& distribution, int i);

}  // namespace quillon
