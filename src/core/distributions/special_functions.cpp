#include "distributions/special_functions.h"

#include <cmath>

namespace quillon {

Extended Ln_gamma(Extended z) {
  static constexpr Extended kCoefficients[6] = {
      76.18009172947146L,     -86.50532032941677L,    24.01409824083091L,
      -1.231739572450155L,    0.001208650973866179L,  -0.000005395239384953L};
  Extended x = z - 1;
  Extended t = x + 5.5L;
  t = (x + 0.5L) * std::log(t) - t;
  Extended s = 1;
  for (Extended c : kCoefficients) {
    x += 1;
    s += c / x;
  }
  return std::log(2.5066282746310005L * s) + t;
}

Extended Beta_fraction(Extended x, Extended a, Extended b) {
  const Extended qab = a + b;
  const Extended qap = a + 1;
  const Extended qam = a - 1;
  Extended am = 1, bm = 1, az = 1;
  Extended bz = 1 - qab * x / qap;
  for (Extended m = 1;; m += 1) {
    const Extended tem = m + m;
    Extended d = m * (b - m) * x / ((qam + tem) * (a + tem));
    const Extended ap = az + d * am;
    const Extended bp = bz + d * bm;
    d = -(a + m) * (qab + m) * x / ((a + tem) * (qap + tem));
    const Extended app = ap + d * az;
    const Extended bpp = bp + d * bz;
    const Extended aold = az;
    am = ap / bpp;
    bm = bp / bpp;
    az = app / bpp;
    bz = 1;
    if (std::fabs(az - aold) < kTolerance * std::fabs(az)) break;
    if (!std::isfinite(az)) break;  // a NaN would never meet the test above
  }
  return az;
}

Extended Incomplete_beta(Extended x, Extended a, Extended b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  return Incomplete_beta(x, a, b, Ln_gamma(a + b), Ln_gamma(a), Ln_gamma(b));
}

Extended Incomplete_beta(Extended x, Extended a, Extended b, Extended ln_gamma_sum,
                         Extended ln_gamma_a, Extended ln_gamma_b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // A log-gamma value that is not finite comes from a division by zero or an overflow inside
  // Ln_gamma: an arithmetic failure of this evaluation, whatever exp would make of it.
  if (!std::isfinite(ln_gamma_sum) || !std::isfinite(ln_gamma_a) || !std::isfinite(ln_gamma_b))
    return 1;
  const Extended front =
      std::exp(ln_gamma_sum + a * std::log(x) + b * std::log(1 - x) - ln_gamma_a - ln_gamma_b);
  Extended result;
  if (x < (a + 1) / (a + b + 2))
    result = front * Beta_fraction(x, a, b) / a;
  else
    result = 1 - front * Beta_fraction(1 - x, b, a) / b;
  // Overflow, invalid operations and divisions by zero all leave a non-finite value behind.
  if (!std::isfinite(front) || !std::isfinite(result)) return 1;
  return result;
}

}  // namespace quillon
