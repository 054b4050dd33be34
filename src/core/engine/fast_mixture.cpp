#include "engine/fast_mixture.h"

#include <cmath>
#include <limits>
#include <optional>

namespace quillon {
namespace {

// Terms that would start below the lower half of exp's exponent range are carried as u * 2^scale
// and brought back into range as they grow (they rise to the mixture's mode, then only fall). Both
// limits come from the type and the functions in use: 2^-8191 and 2^8192 for the x87 and the
// quadruple type, 2^-511 and 2^512 for double and for long double functions computed in double. A step multiplies a term by less than 2^40 (ratio
// under 2^16, x / (1 - x) under 2^15 on the search's grid), and the partial sums hold fewer than
// 2^15 terms each, so nothing overflows between rescalings.
struct RescaleRange {
  int bits;            // a rescaling step, and the largest scaled term: 2^bits
  int below_exponent;  // terms below 2^below_exponent start scaled
};

// The range exp actually has for the type: the type's own, or only double's where the library
// computes the long double functions in double (WebAssembly's does). Probed once, at run time,
// since no header tells.
const RescaleRange& Range() {
  static const RescaleRange range = [] {
    using Type = std::numeric_limits<Extended>;
    const Extended ln2 = std::log(Extended{2});
    const Extended low = std::exp(Extended{Type::min_exponent / 2} * ln2);
    const Extended high = std::exp(Extended{Type::max_exponent / 2} * ln2);
    if (low > 0 && std::isfinite(high)) return RescaleRange{Type::max_exponent / 2, Type::min_exponent / 2};
    using Double = std::numeric_limits<double>;
    return RescaleRange{Double::max_exponent / 2, Double::min_exponent / 2};
  }();
  return range;
}

Extended TermByTermAt(tBeta_distribution& beta, Extended x, Extended n, Extended below,
                      Extended at) {
  return TermByTermMixture(x, n, below, at, [&beta](Extended mid, Extended a, Extended b) {
    beta.Set_parameters(a, b, 0);
    return beta.Cumulative_probability(mid);
  });
}

}  // namespace

FastMixture::FastMixture(Extended n, Extended count_below, Extended count_at)
    : n_(n), below_(count_below), k_(std::lrint(count_at)),
      first_(count_below + 0.5L, (n - count_below) + 0.5L) {
  const Extended a0 = count_below + 0.5L, b0 = (n - count_below) + 0.5L;
  log_t0_constant_ = std::lgamma(n + 1) - std::lgamma(a0 + 1) - std::lgamma(b0);
  ln_gamma_sum_ = Ln_gamma(a0 + b0);
  ln_gamma_a0_ = Ln_gamma(a0);
  ln_gamma_b0_ = Ln_gamma(b0);
  ratio_.resize(static_cast<std::size_t>(k_));
  for (long j = 0; j < k_; ++j) ratio_[j] = ((b0 - j) - 1) / ((a0 + j) + 1);
}

bool FastMixture::Evaluate(Extended x, Extended& m) {
  const Extended a0 = below_ + 0.5L, b0 = (n_ - below_) + 0.5L;
  // The first term exactly as the term-by-term sum has it. The family answers 1 when its front
  // factor fails arithmetically; such a 1 is no value of I_0, and the step goes term by term.
  const Extended first = first_.Cumulative_probability(x);
  if (first == 1) {
    const Extended front = std::exp(ln_gamma_sum_ + a0 * std::log(x) + b0 * std::log(1 - x) -
                                    ln_gamma_a0_ - ln_gamma_b0_);
    const Extended tail = x < (a0 + 1) / (a0 + b0 + 2) ? front * Beta_fraction(x, a0, b0) / a0
                                                        : front * Beta_fraction(1 - x, b0, a0) / b0;
    if (!std::isfinite(front) || !std::isfinite(tail)) return false;
  }
  const Extended log_t0 = log_t0_constant_ + a0 * std::log(x) + (b0 - 1) * std::log1p(-x);
  const Extended ln2 = std::log(Extended{2});
  const RescaleRange& range = Range();
  const int rescale_bits = range.bits;
  const Extended rescale_limit = std::ldexp(Extended{1}, rescale_bits);
  int scale = 0;
  if (log_t0 < range.below_exponent * ln2) scale = static_cast<int>(std::floor(log_t0 / ln2));
  Extended t = std::exp(log_t0 - scale * ln2);
  // The first term must be a usable number in the type at hand; if not, the sum cannot vouch.
  if (!std::isfinite(t) || !(t > 0)) return false;
  const Extended q = x / (1 - x);
  Extended s = 0, sum_s = 0;  // S_j and S_1 + ... + S_j, both times 2^-scale
  for (long j = 0; j < k_; ++j) {
    s += t;
    sum_s += s;
    t = t * ratio_[j] * q;
    if (scale < 0 && t > rescale_limit) {
      t = std::ldexp(t, -rescale_bits);
      s = std::ldexp(s, -rescale_bits);
      sum_s = std::ldexp(sum_s, -rescale_bits);
      scale += rescale_bits;
    }
  }
  m = first - std::ldexp(sum_s, scale) / (k_ + 1);
  return std::isfinite(m);
}

PRInterval FastMixtureInterval(Extended n, Extended count_below, Extended count_at,
                               Extended level, IntervalSearchStats* stats) {
  // Counts that are not whole numbers are outside the recurrence's reach: term by term.
  if (count_at != std::floor(count_at) || count_below != std::floor(count_below) ||
      count_at < 0 || count_below < 0 || count_below + count_at > n)
    return TermByTermMixtureInterval(n, count_below, count_at, level);
  FastMixture fast(n, count_below, count_at);
  std::optional<tBeta_distribution> reference;  // made only for a step the fast value leaves open
  return BisectMixture(level, [&](Extended mid, Extended p) {
    if (stats) ++stats->steps;
    Extended m;
    if (fast.Evaluate(mid, m)) {
      if (m < p - kFastMixtureBound) return true;
      if (m > p + kFastMixtureBound) return false;
    }
    if (stats) ++stats->fallbacks;
    if (!reference) reference.emplace(0.5L, 0.5L);
    return TermByTermAt(*reference, mid, n, count_below, count_at) <= p;
  });
}

PRInterval TermByTermMixtureInterval(Extended n, Extended count_below, Extended count_at,
                                     Extended level) {
  // One object serves every evaluation: it is re-parameterised per term, not rebuilt.
  tBeta_distribution beta(0.5L, 0.5L);
  return BisectMixture(level, [&](Extended mid, Extended p) {
    return TermByTermAt(beta, mid, n, count_below, count_at) <= p;
  });
}

}  // namespace quillon
