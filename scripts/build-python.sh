#!/usr/bin/env bash
# Builds the Python module quillon into a wheel, with no network: Debian's setuptools and pybind11,
# pip wheel --no-build-isolation --no-deps. The C++ side is the scoring library itself: its files
# are copied in from the list CMake writes for the quillon_scoring target. Prints the wheel's path
# as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh build
scripts/configure-sources.sh

stage=build/python/stage
rm -rf build/python
mkdir -p "$stage/core" "$stage/generated" build/python/dist
cp -r python/. "$stage/"
while read -r f; do
  [[ -n $f ]] || continue
  # Headers are included from the folder above text/, engine/ and study/: src/core's own folders
  # go up one.
  to=${f#core/}
  mkdir -p "$stage/core/$(dirname "$to")"
  cp "src/$f" "$stage/core/$to"
done <build/sources/scoring_sources.txt
cp build/sources/scoring_sources.txt "$stage/"
cp build/sources/src/generated/quillon_version.h "$stage/generated/"
cp VERSION "$stage/VERSION"
# Debian's Python, whose packages (pybind11, numpy, pandas) the wheel is built and tested with.
/usr/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index -q -w build/python/dist "$stage" >&2
ls "$root"/build/python/dist/quillon-*.whl
