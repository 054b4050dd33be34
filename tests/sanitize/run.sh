#!/usr/bin/env bash
# The core and the batch tool again, in a build of their own under AddressSanitizer and
# UndefinedBehaviorSanitizer, with the fuzz corpora replayed: its whole ctest.
# Usage: tests/sanitize/run.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
jobs=$(nproc)
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON \
  -DQUILLON_GUI=OFF -DQUILLON_BENCH=OFF -DQUILLON_FRONT_END_TESTS=OFF >/dev/null
cmake --build build/sanitize -j"$jobs" >/dev/null
cd build/sanitize
# The statistics files' tests of what is kept (corpus, real_files) run in the release build: here
# the fuzz corpus (stat_corpus_replay, Stata long texts and damaged files among it) watches our
# readers' memory.
exec ctest --output-on-failure -j"$jobs" -E '^(corpus|real_files)$'
