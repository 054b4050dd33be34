// The mixture's distribution function with one incomplete beta per point, and the interval search
// that uses it while deciding every step exactly as the term-by-term sum would.
//
// Neighbouring terms of the mixture are linked (Abramowitz and Stegun 26.5.16 with the shape sum
// fixed): with a + b = N + 1,
//     I_x(a + 1, b - 1) = I_x(a, b) - t(a),   t(a) = Γ(N+1) / (Γ(a+1) Γ(b)) x^a (1-x)^(b-1),
//     t(a + 1) = t(a) (b - 1) / (a + 1) x / (1 - x).
// So with I_0 the first term, S_j = t_0 + ... + t_{j-1} and I_j = I_0 - S_j, the mixture is
//     M(x) = I_0 - (S_1 + ... + S_K) / (K + 1),
// one continued fraction and K multiply-adds.
#pragma once

#include <vector>

#include "distributions/distrib.h"
#include "distributions/extended.h"
#include "engine/mixture_interval.h"

namespace quillon {

// How far the fast value may lie from the term-by-term sum, M_fast - M_term, in absolute terms.
//
// The term-by-term values differ from the exact I_x(a, b) by the error of the evaluation the
// family prescribes: Lanczos' six-term ln Γ is within 2e-10 of the true value (Press et al.,
// Numerical Recipes, 2nd ed., 6.1), so the front factor exp(ln Γ(a+b) - ln Γ(a) - ln Γ(b) + ...)
// is within a relative 6e-10 and each term within 6e-10 absolute (the factor times the continued
// fraction is I or 1 - I, both at most 1); the continued fraction stops once a step changes it by
// less than 5e-12 relative, and even its slowest convergence for these shapes leaves under 1e-10.
// So each term, and the mixture as their mean, is within 1e-9 of exact. The fast value's first
// term is the family's own (within 1e-9 of exact); its sum of t's is exact up to rounding, and
// its rounding depends on the type. ln t_0 adds five parts of magnitude below 2.5e5 (lgamma(20001)
// is 1.78e5; a0 ln x reaches 2e4 times ln 2^-16, 2.2e5), each within an ulp or two: ten roundings
// of that size at most, and every term shares t_0's relative error. Each later term adds 4
// roundings, over at most 20,001 terms, all on a sum at most 1. With u the unit roundoff:
//   x87, 64-bit significand (u = 5.4e-20):  ln t_0 within 1.4e-13, products 4.3e-15: < 1.5e-13
//   double (u = 1.1e-16):                    ln t_0 within 2.8e-10, products 8.9e-12: < 2.9e-10
//   WebAssembly: quadruple long double, but lgamma, log and exp computed in double, so ln t_0 as
//   double has it (2.8e-10); the products in the 113-bit significand are negligible: < 2.9e-10
// Together: |M_fast - M_term| < 2e-9 + 2.9e-10 on every type. The rule below keeps forty times
// that.
inline constexpr Extended kFastMixtureBound = 1e-7L;

struct IntervalSearchStats {
  long steps = 0;      // bisection steps decided
  long fallbacks = 0;  // of which the term-by-term sum decided
};

class FastMixture {
 public:
  // count_below and count_at whole numbers with count_below + count_at <= n.
  FastMixture(Extended n, Extended count_below, Extended count_at);

  // M(x) for 0 < x < 1; false when the fast evaluation cannot vouch for it (the first term met
  // the family's arithmetic-failure rule, or a value is not finite).
  bool Evaluate(Extended x, Extended& m);

 private:
  Extended n_, below_;
  long k_;
  Extended log_t0_constant_;     // ln Γ(N+1) - ln Γ(a0+1) - ln Γ(b0), from lgamma
  Extended ln_gamma_sum_, ln_gamma_a0_, ln_gamma_b0_;  // the family's Ln_gamma, as its front uses
  std::vector<Extended> ratio_;  // (b_j - 1) / (a_j + 1), j = 0 .. K-1
  tBeta_distribution first_;     // Beta(a0, b0): the mixture's first term
};

// The interval search with the fast evaluation: a step whose fast value lies within
// kFastMixtureBound of p (or that the fast evaluation cannot vouch for) is decided by the
// term-by-term sum. The bounds are those of MixtureInterval over the family's Beta distribution,
// bit for bit.
PRInterval FastMixtureInterval(Extended n, Extended count_below, Extended count_at,
                               Extended level, IntervalSearchStats* stats = nullptr);

// The term-by-term search over the family's Beta distribution: one object re-parameterised per
// term.
PRInterval TermByTermMixtureInterval(Extended n, Extended count_below, Extended count_at,
                                     Extended level);

}  // namespace quillon
