// The distribution family's further operations: a quantile by bracketing and safeguarded Newton,
// and Beta variates by Cheng's algorithm BA, against Boost's ibeta_inv for scale.
#include <benchmark/benchmark.h>

#include <boost/math/special_functions/beta.hpp>

#include "distributions/distrib.h"
#include "distributions/uniform_random.h"

namespace {

using quillon::Extended;
using quillon::tBeta_distribution;

const std::pair<Extended, Extended> kShapes[] = {{2, 3}, {0.5L, 0.5L}, {386.5L, 1699.5L}};

void BM_Quantile(benchmark::State& state) {
  const auto [a, b] = kShapes[state.range(0)];
  tBeta_distribution beta(a, b);
  for (auto _ : state) benchmark::DoNotOptimize(beta.Quantile(0.025L));
}
BENCHMARK(BM_Quantile)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_BoostIbetaInv(benchmark::State& state) {
  const auto [a, b] = kShapes[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(boost::math::ibeta_inv(a, b, 0.025L));
}
BENCHMARK(BM_BoostIbetaInv)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_RandomValue(benchmark::State& state) {
  const auto [a, b] = kShapes[state.range(0)];
  tBeta_distribution beta(a, b);
  quillon::Restart_uniform_random();
  for (auto _ : state) benchmark::DoNotOptimize(beta.Random_value());
}
BENCHMARK(BM_RandomValue)->DenseRange(0, 2)->Unit(benchmark::kNanosecond);

}  // namespace
