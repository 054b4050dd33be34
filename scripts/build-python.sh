#!/usr/bin/env bash
# Builds the Python module quillon into a wheel, with no network: Debian's setuptools and pybind11,
# pip wheel --no-build-isolation --no-deps. The C++ side is the scoring library itself: its files
# are copied in from the list CMake writes for the quillon_scoring target. Prints the wheel's path
# as the last line.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/install-deps.sh test
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON >/dev/null
test -s build/release/scoring_sources.txt

stage=build/python/stage
rm -rf build/python
mkdir -p "$stage/core" "$stage/generated" build/python/dist
cp -r python/. "$stage/"
while read -r f; do
  [[ -n $f ]] || continue
  mkdir -p "$stage/core/$(dirname "$f")"
  cp "src/$f" "$stage/core/$f"
done <build/release/scoring_sources.txt
cp build/release/scoring_sources.txt "$stage/"
cp build/release/src/generated/quillon_version.h "$stage/generated/"
sed -n 's/^project(Quillon VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt >"$stage/VERSION"
# Debian's Python, whose packages (pybind11, numpy, pandas) the wheel is built and tested with.
/usr/bin/python3 -m pip wheel --no-build-isolation --no-deps --no-index -q -w build/python/dist "$stage" >&2
ls "$root"/build/python/dist/quillon-*.whl
