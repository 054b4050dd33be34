// The interval estimate's cost: the worst cell and score of the built-in tables (Male 55 and
// above, raw score 5: 30 x 772 distribution-function evaluations), a typical case, and the same
// search over Boost's ibeta for comparison.
#include <benchmark/benchmark.h>

#include <boost/math/special_functions/beta.hpp>

#include "engine/bayes_engines.h"
#include "engine/case_scoring.h"

namespace {

using quillon::Extended;

struct Case {
  Extended n, below, at;
};

Case Load(int gender, int age, int score) {
  const quillon::ScoredCase s = quillon::ScoreCase(
      {*quillon::GenderFromIndex(gender), *quillon::AgeBandFromIndex(age)}, score,
      quillon::IntervalLevel::k95);
  return {static_cast<Extended>(s.cell_n), s.count_below, s.count_at};
}

void RunEstimate(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    Extended lower, upper;
    quillon::EstimatePRInterval(c.n, c.below, c.at, 95, lower, upper);
    benchmark::DoNotOptimize(lower);
    benchmark::DoNotOptimize(upper);
  }
}

void BM_EstimatePRInterval_Worst(benchmark::State& state) { RunEstimate(state, Load(1, 2, 5)); }
BENCHMARK(BM_EstimatePRInterval_Worst)->Unit(benchmark::kMillisecond);

void BM_BoostMixtureInterval_Worst(benchmark::State& state) {
  const Case c = Load(1, 2, 5);
  for (auto _ : state) {
    const auto interval = quillon::MixtureInterval(
        c.n, c.below, c.at, 95,
        [](Extended x, Extended a, Extended b) { return boost::math::ibeta(a, b, x); });
    benchmark::DoNotOptimize(interval);
  }
}
BENCHMARK(BM_BoostMixtureInterval_Worst)->Unit(benchmark::kMillisecond);

void BM_EstimatePRInterval_Typical(benchmark::State& state) { RunEstimate(state, Load(0, 0, 12)); }
BENCHMARK(BM_EstimatePRInterval_Typical)->Unit(benchmark::kMillisecond);

}  // namespace
