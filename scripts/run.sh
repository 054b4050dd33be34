#!/usr/bin/env bash
# Builds Quillon (installing the Debian packages it needs when some are missing) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=Release -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF \
  -DQUILLON_BATCH=OFF
cmake --build build/app -j"$(nproc)" --target quillon
exec build/app/bin/quillon
