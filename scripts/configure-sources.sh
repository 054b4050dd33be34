#!/usr/bin/env bash
# Writes the scoring library's file list (build/sources/scoring_sources.txt) and the version header
# (build/sources/src/generated/quillon_version.h) for the builds outside CMake: the R package and
# the wheel, and the option table as text (build/sources/option_table.tsv). Configures and builds the
# scoring and study libraries alone, so it needs only g++ and cmake. Safe to run from several
# builds at once.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
exec 9>build/.sources.lock
flock 9
cmake -S . -B build/sources -DCMAKE_BUILD_TYPE=Release -DQUILLON_GUI=OFF -DQUILLON_BATCH=OFF \
  -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF >/dev/null
test -s build/sources/scoring_sources.txt
# The option table as text, from which the R package's argument lists are made. Written beside and
# renamed into place: a build that ran this a moment ago reads the file after the lock is let go,
# and must never find it truncated by this run.
cmake --build build/sources --target quillon_option_table -j"$(nproc)" >/dev/null
build/sources/src/study/quillon_option_table >build/sources/option_table.tsv.new
test -s build/sources/option_table.tsv.new
mv -f build/sources/option_table.tsv.new build/sources/option_table.tsv
