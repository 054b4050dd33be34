#!/usr/bin/env bash
# Writes the scoring library's file list (build/sources/scoring_sources.txt) and the version header
# (build/sources/src/generated/quillon_version.h) for the builds outside CMake: the R package and
# the wheel. Configures the core alone, so it needs only g++ and cmake. Safe to run from several
# builds at once.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
exec 9>build/.sources.lock
flock 9
cmake -S . -B build/sources -DCMAKE_BUILD_TYPE=Release -DQUILLON_GUI=OFF -DQUILLON_BATCH=OFF \
  -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >/dev/null
test -s build/sources/scoring_sources.txt
