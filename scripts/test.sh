#!/usr/bin/env bash
# Builds Quillon and runs every test: the release build (core, windows, batch tool, end-to-end
# and print-queue tests), the Debian package (lintian, validators, the unpacked program as an
# unprivileged user, install and removal as root), the R package (R CMD check, with the 80-bit and
# the 64-bit extended type), the Python wheel in a fresh virtual environment (pytest), the browser
# page in headless Chromium (Selenium, axe-core), the core on
# the other platforms (the double variant, ARM64 under qemu, WebAssembly under node), then the
# core and the batch tool again under AddressSanitizer and UBSan, with the fuzz corpus replayed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test

jobs=$(nproc)
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON
cmake --build build/release -j"$jobs"
(cd build/release && ctest --output-on-failure -j"$jobs")

# The Debian package, checked as a user meets it.
deb=$(scripts/package.sh | tail -n 1)
tests/package/check_package.sh "$deb" build/release/tests/expected_report

# The R package: built from the same core, checked by R CMD check (no network); an ERROR or a
# WARNING fails the test command.
tarball=$(scripts/build-r.sh | tail -n 1)
(cd build/r && _R_CHECK_CRAN_INCOMING_REMOTE_=false R CMD check --no-manual "$tarball" >check.log 2>&1) || true
status=$(grep '^Status:' build/r/check.log || echo "Status: no result")
echo "R CMD check: $status"
if grep -qE 'ERROR|WARNING' <<<"$status" || [[ $status == "Status: no result" ]]; then
  cat build/r/check.log
  exit 1
fi
tests/r/check_help.sh build/r/quillon

# The R package again with the extended type at 64 bits, as on Apple silicon.
tarball=$(QUILLON_EXTENDED=double scripts/build-r.sh | tail -n 1)
(cd build/r && _R_CHECK_CRAN_INCOMING_REMOTE_=false R CMD check --no-manual "$tarball" >check-double.log 2>&1) || true
status=$(grep '^Status:' build/r/check-double.log || echo "Status: no result")
echo "R CMD check (double): $status"
if grep -qE 'ERROR|WARNING' <<<"$status" || [[ $status == "Status: no result" ]]; then
  cat build/r/check-double.log
  exit 1
fi

# The Python module: the wheel built with no network, installed into a fresh virtual environment,
# tested with pytest against the references and the batch tool.
wheel=$(scripts/build-python.sh | tail -n 1)
tests/python/run.sh "$wheel" build/release/bin/quillon-batch

# The browser page: the one offline file, opened from the disk in headless Chromium.
page=$(scripts/build-web.sh | tail -n 1)
tests/web/run.sh "$page" build/release/bin/quillon-batch

# The core on the other platforms: the double variant, ARM64 under qemu, WebAssembly under node.
scripts/test-platforms.sh

cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLON_SANITIZE=ON -DQUILLON_WERROR=ON \
  -DQUILLON_GUI=OFF -DQUILLON_BENCH=OFF
cmake --build build/sanitize -j"$jobs"
(cd build/sanitize && ctest --output-on-failure -j"$jobs")
