// Special functions behind the Beta distribution function.
#pragma once

#include "distributions/extended.h"

namespace quillon {

// ln Γ(z) for z > 0 by Lanczos' approximation with six terms (gamma = 5), in the form of
// Press et al., Numerical Recipes, 2nd ed., section 6.1 (gammln). Absolute error below 2e-10
// over the arguments the family uses. No reflection: callers pass z > 0 only.
Extended Ln_gamma(Extended z);

// The regularised incomplete beta function I_x(a, b) for a, b > 0 (Numerical Recipes, 2nd ed.,
// section 6.4, betai): the continued fraction is used directly below x = (a+1)/(a+b+2) and through
// the symmetry I_x(a,b) = 1 - I_{1-x}(b,a) above it. 0 for x <= 0, 1 for x >= 1. An arithmetic
// failure (overflow, invalid operation, division by zero) abandons the evaluation with result 1.
Extended Incomplete_beta(Extended x, Extended a, Extended b);

// The same, given ln Γ(a+b), ln Γ(a) and ln Γ(b), for a caller that already holds them.
Extended Incomplete_beta(Extended x, Extended a, Extended b, Extended ln_gamma_sum,
                         Extended ln_gamma_a, Extended ln_gamma_b);

// The continued fraction of I_x(a, b) by the renormalised forward recurrence (Numerical Recipes,
// 2nd ed., section 6.4, betacf), to a relative change below 5e-12 between steps. Stops early with
// a non-finite result when the recurrence breaks down, so that no argument makes it loop forever.
Extended Beta_fraction(Extended x, Extended a, Extended b);

}  // namespace quillon
