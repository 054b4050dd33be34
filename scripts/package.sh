#!/usr/bin/env bash
# Builds the Debian package into build/package/ and prints its path as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON >/dev/null
cmake --build build/release -j"$(nproc)" --target quillon quillon-batch man_pages changelog_gz
rm -rf build/package
mkdir -p build/package
root=$PWD
(cd build/release && cpack -G DEB -B "$PWD/_cpack" -D CPACK_OUTPUT_FILE_PREFIX="$root/build/package" >/dev/null)
ls "$root"/build/package/quillon_*.deb
