// Incomplete_beta against Boost's ibeta over every shape pair the interval estimate can produce:
// a = c + 0.5, b = N - c + 0.5 for each cell size N and c = 0 .. N, at points across [0, 1].
// The interval needs I_x accurate to well below 1e-5; we hold it to 1e-10, the accuracy the
// 5e-12 continued-fraction tolerance and the Lanczos log-gamma (error < 2e-10 in ln) allow.
#include <gtest/gtest.h>

#include <boost/math/special_functions/beta.hpp>
#include <cmath>
#include <vector>

#include "distributions/special_functions.h"

namespace quillon {
namespace {

std::vector<long double> GridPoints() {
  std::vector<long double> xs = {0, 1e-9L, 1e-6L, 1e-4L, 1e-3L, 0.005L};
  for (int i = 1; i < 100; ++i) xs.push_back(i / 100.0L);
  for (long double x : {0.995L, 0.999L, 0.9999L, 1 - 1e-6L, 1 - 1e-9L, 1.0L}) xs.push_back(x);
  return xs;
}

TEST(IncompleteBetaAccuracy, AgreesWithBoostOverTheEnginesDomain) {
  const int cell_sizes[] = {1391, 2270, 2432, 1069, 1743, 2085};
  const std::vector<long double> xs = GridPoints();
  long double worst = 0;
  long double worst_a = 0, worst_b = 0, worst_x = 0;
  for (int n : cell_sizes) {
    for (int c = 0; c <= n; ++c) {
      const long double a = c + 0.5L, b = (n - c) + 0.5L;
      for (long double x : xs) {
        const long double diff = std::fabs(Incomplete_beta(x, a, b) - boost::math::ibeta(a, b, x));
        if (diff > worst) {
          worst = diff;
          worst_a = a;
          worst_b = b;
          worst_x = x;
        }
      }
    }
  }
  EXPECT_LT(worst, 1e-10L) << "at a " << static_cast<double>(worst_a) << ", b "
                           << static_cast<double>(worst_b) << ", x " << static_cast<double>(worst_x);
  RecordProperty("largest_difference", std::to_string(static_cast<double>(worst)));
}

}  // namespace
}  // namespace quillon
