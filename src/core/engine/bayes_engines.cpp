#include "engine/bayes_engines.h"

#include "engine/fast_mixture.h"

namespace quillon {

void EstimatePRInterval(Extended n, Extended count_below, Extended count_at, Extended level,
                        Extended& lower, Extended& upper) {
  // The same 15 halvings per bound and the same decisions as the term-by-term sum, which decides
  // any step the fast evaluation cannot settle.
  const PRInterval interval = FastMixtureInterval(n, count_below, count_at, level);
  lower = interval.lower;
  upper = interval.upper;
}

}  // namespace quillon
