#!/usr/bin/env bash
# Builds the Debian package into build/package/ and prints its path as the last line. Builds in
# QUILLON_BUILD_DIR (default build/release), configured here when it is not yet.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
dir=${QUILLON_BUILD_DIR:-build/release}
if [[ ! -f $dir/CMakeCache.txt ]]; then
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON -DQUILLON_TESTS=OFF \
    -DQUILLON_BENCH=OFF >/dev/null
fi
cmake --build "$dir" -j"$(nproc)" --target quillon quillon-batch man_pages changelog_gz >&2
rm -rf build/package
mkdir -p build/package
root=$PWD
(cd "$dir" && cpack -G DEB -B "$PWD/_cpack" -D CPACK_OUTPUT_FILE_PREFIX="$root/build/package" >/dev/null)
ls "$root"/build/package/quillon_*.deb
