#!/usr/bin/env bash
# The core and the batch tool again, in a build of their own under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz corpora replayed: its whole ctest. Then the tests that
# run threads (a CSV file scored in pieces, a file flushed while written, a workbook deflated in
# pieces, an output written in blocks beside its writer) under ThreadSanitizer.
# Usage: tests/sanitize/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON \
  -DQUILLON_GUI=OFF -DQUILLON_BENCH=OFF -DQUILLON_FRONT_END_TESTS=OFF >/dev/null
cmake --build build/sanitize -j"$jobs" >/dev/null
cmake -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_TSAN=ON -DQUILLON_WERROR=ON \
  -DQUILLON_GUI=OFF -DQUILLON_BENCH=OFF -DQUILLON_FRONT_END_TESTS=OFF >/dev/null
cmake --build build/tsan -j"$jobs" --target batch_tests core_tests >/dev/null
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/batch_tests \
  --gtest_filter='BatchScoring.SeveralThreads*:BatchScoring.DataFilesMadeOnSeveralThreads*:XlsxLimit.*:BlockWriter.*:ZipFile.*:EarlyParts.*' --gtest_brief=1
TSAN_OPTIONS=halt_on_error=1 build/tsan/tests/core_tests --gtest_filter='SafeFile.*' --gtest_brief=1
cd build/sanitize
# The statistics files' tests of what is kept (corpus, real_files) run in the release build: here
# the fuzz corpus (stat_corpus_replay, Stata long texts and damaged files among it) watches our
# readers' memory.
exec ctest --output-on-failure -j"$jobs" -E '^(corpus|real_files)$'
