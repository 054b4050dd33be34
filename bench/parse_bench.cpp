// Reading a raw score costs time linear in its length: a hostile field of a million digits is
// read at once, not in a minute.
#include <benchmark/benchmark.h>

#include <string>

#include "text/number_reading.h"

namespace {

void BM_ParseNumber_FractionDigits(benchmark::State& state) {
  const std::string text = "12." + std::string(static_cast<std::size_t>(state.range(0)), '7');
  for (auto _ : state) benchmark::DoNotOptimize(quillon::ParseNumber(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseNumber_FractionDigits)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
