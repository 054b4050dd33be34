// The interval estimate's cost: the worst cell and score of the built-in tables (Male 55 and
// above, raw score 5: 772 mixture terms), a typical case (Female 16-34, score 12: 93 terms), all
// 252 combinations of cell, score and level, and the term-by-term search the fast one must match
// (over the family's Beta distribution and over Boost's ibeta).
#include <benchmark/benchmark.h>

#include <boost/math/special_functions/beta.hpp>

#include "engine/bayes_engines.h"
#include "engine/case_scoring.h"
#include "engine/fast_mixture.h"

namespace {

using quillon::Extended;

// Carries the three numbers an interval estimate needs from the norm lookup to the timed calls.
// Cases are filled before timing starts, so the loops measure the interval search and not the
// lookup.
struct Case {
  Extended n, below, at;
};

// Both indices must name an existing group, because the lookups are dereferenced unchecked. The 95
// level only satisfies ScoreCase: its interval is dropped, and each benchmark passes its own
// level.
Case Load(int gender, int age, int score) {
  const quillon::ScoredCase s = quillon::ScoreCase(
      {*quillon::GenderFromIndex(gender), *quillon::AgeBandFromIndex(age)}, score,
      quillon::IntervalLevel::k95);
  return {static_cast<Extended>(s.cell_n), s.count_below, s.count_at};
}

// Built during static initialization, before any benchmark runs.
const Case kWorst = Load(1, 2, 5);
const Case kTypical = Load(0, 0, 12);

// The bounds come back through reference arguments; DoNotOptimize makes them count as used, so the
// compiler can't discard the work.
void RunEstimate(benchmark::State& state, const Case& c) {
  for (auto _ : state) {
    Extended lower, upper;
    quillon::EstimatePRInterval(c.n, c.below, c.at, 95, lower, upper);
    benchmark::DoNotOptimize(lower);
    benchmark::DoNotOptimize(upper);
  }
}

void BM_EstimatePRInterval_Worst(benchmark::State& state) { RunEstimate(state, kWorst); }
BENCHMARK(BM_EstimatePRInterval_Worst)->Unit(benchmark::kMicrosecond);

void BM_EstimatePRInterval_Typical(benchmark::State& state) { RunEstimate(state, kTypical); }
BENCHMARK(BM_EstimatePRInterval_Typical)->Unit(benchmark::kMicrosecond);

// One iteration covers the whole set: 2 genders x 3 bands x 21 scores (5 to 25) = 126 cases, times
// 2 levels = 252 estimates. Divide the reported time by 252 for the mean per estimate.
void BM_EstimatePRInterval_All252(benchmark::State& state) {
  std::vector<Case> cases;
  for (int g = 0; g < 2; ++g)
    for (int a = 0; a < 3; ++a)
      for (int s = 5; s <= 25; ++s) cases.push_back(Load(g, a, s));
  for (auto _ : state)
    for (const Case& c : cases)
      for (Extended level : {95.0L, 90.0L}) {
        Extended lower, upper;
        quillon::EstimatePRInterval(c.n, c.below, c.at, level, lower, upper);
        benchmark::DoNotOptimize(lower);
        benchmark::DoNotOptimize(upper);
      }
}
BENCHMARK(BM_EstimatePRInterval_All252)->Unit(benchmark::kMillisecond);

// Same inputs and level as the fast worst case, but reported in milliseconds, so scale by 1000
// when comparing.
void BM_TermByTermInterval_Worst(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        quillon::TermByTermMixtureInterval(kWorst.n, kWorst.below, kWorst.at, 95));
}
BENCHMARK(BM_TermByTermInterval_Worst)->Unit(benchmark::kMillisecond);

void BM_TermByTermInterval_Typical(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(
        quillon::TermByTermMixtureInterval(kTypical.n, kTypical.below, kTypical.at, 95));
}
BENCHMARK(BM_TermByTermInterval_Typical)->Unit(benchmark::kMillisecond);

void BM_BoostMixtureInterval_Worst(benchmark::State& state) {
  for (auto _ : state) {
    // The search hands over x first while ibeta takes it last, so the lambda reorders the
    // arguments.
    const auto interval = quillon::MixtureInterval(
        kWorst.n, kWorst.below, kWorst.at, 95,
        [](Extended x, Extended a, Extended b) { return boost::math::ibeta(a, b, x); });
    benchmark::DoNotOptimize(interval);
  }
}
BENCHMARK(BM_BoostMixtureInterval_Worst)->Unit(benchmark::kMillisecond);

}  // namespace
