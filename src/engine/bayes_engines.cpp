#include "engine/bayes_engines.h"

#include "distributions/distrib.h"

namespace quillon {

void EstimatePRInterval(Extended n, Extended count_below, Extended count_at, Extended level,
                        Extended& lower, Extended& upper) {
  // One object serves every evaluation: it is re-parameterised per term, not rebuilt.
  tBeta_distribution beta(0.5L, 0.5L);
  const PRInterval interval =
      MixtureInterval(n, count_below, count_at, level, [&beta](Extended x, Extended a, Extended b) {
        beta.Set_parameters(a, b, 0);
        return beta.Cumulative_probability(x);
      });
  lower = interval.lower;
  upper = interval.upper;
}

}  // namespace quillon
