#include "engine/fast_mixture.h"

#include <cmath>
#include <optional>

namespace quillon {
namespace {

// Terms below the long double range at the start are carried as u * 2^scale and brought back
// into range as they grow (they rise to the mixture's mode, then only fall).
constexpr int kRescaleBits = 8192;
constexpr Extended kRescaleLimit = 0x1p8192L;

Extended TermByTermAt(tBeta_distribution& beta, Extended x, Extended n, Extended below,
                      Extended at) {
  return TermByTermMixture(x, n, below, at, [&beta](Extended mid, Extended a, Extended b) {
    beta.Set_parameters(a, b, 0);
    return beta.Cumulative_probability(mid);
  });
}

}  // namespace

FastMixture::FastMixture(Extended n, Extended count_below, Extended count_at)
    : n_(n), below_(count_below), at_(count_at), k_(std::lrint(count_at)),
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
  int scale = 0;
  if (log_t0 < -11000) scale = static_cast<int>(std::floor(log_t0 / std::log(Extended{2})));
  Extended t = std::exp(log_t0 - scale * std::log(Extended{2}));
  const Extended q = x / (1 - x);
  Extended s = 0, sum_s = 0;  // S_j and S_1 + ... + S_j, both times 2^-scale
  for (long j = 0; j < k_; ++j) {
    s += t;
    sum_s += s;
    t = t * ratio_[j] * q;
    if (scale < 0 && t > kRescaleLimit) {
      t = std::ldexp(t, -kRescaleBits);
      s = std::ldexp(s, -kRescaleBits);
      sum_s = std::ldexp(sum_s, -kRescaleBits);
      scale += kRescaleBits;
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
