#!/usr/bin/env bash
# Builds Quillon and runs every test as one CTest graph, in groups by label:
#   core      the scoring core and quillon-batch (gtest, the real tool on statistics files)
#   ui, e2e   the windows offscreen; the real program under Xvfb and on a cups-pdf queue
#   package   the Debian package as an unprivileged user meets it
#   r         R CMD check with the 80-bit and the 64-bit extended type
#   python    the wheel in a fresh virtual environment
#   page      the browser page in headless Chromium, WebKitGTK (under Xvfb) and Firefox ESR
#   platforms the double variant (with the gtest suites), ARM64 under qemu, WebAssembly under node
#   sanitize  the core and quillon-batch again under AddressSanitizer and UBSan, fuzz corpora
#             replayed, in a build of their own; the tests that run threads under
#             ThreadSanitizer
#   options   an option added to the option table alone, seen in every front end's options
# One group alone: scripts/test.sh -L page (any ctest arguments are passed on). A failing test
# leaves the others running; ctest names every failure at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON -DQUILLON_FRONT_END_TESTS=ON
cmake --build build/release -j"$jobs"
cd build/release
exec ctest --output-on-failure -j"$jobs" "$@"
