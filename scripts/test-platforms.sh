#!/usr/bin/env bash
# The scoring core on the platforms besides native x86-64, one platform a call:
#   double   the double variant (as where long double is double: Apple silicon, Windows
#            compilers), native: the whole gtest suite of the core and the batch tool, and the
#            platform check, in a build of its own
#   aarch64  ARM64 Linux (quadruple long double) cross-compiled, run under qemu-user
#   wasm     WebAssembly built with Debian's emscripten, run under node
#   windows  64-bit Windows cross-compiled with mingw-w64, the x87 and the double type, run under
#            wine64 (what the R package meets on Windows)
# On each, the platform check: the independent reference table, the literal reports, and the fast
# interval search against the term-by-term one (fewer cells under emulation). quillon-batch
# --table must equal the native one (QUILLON_BATCH, default build/release/bin/quillon-batch) byte
# for byte where it is built. Logs in build/platforms/.
# Usage: scripts/test-platforms.sh double|aarch64|wasm|windows|all
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
table=tests/reference/interval_table.csv
logs=build/platforms
mkdir -p "$logs"
common=(-DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_PLATFORM_CHECK=ON
        -DQUILLON_WERROR=ON -DCMAKE_BUILD_TYPE=Release)
fail=0
native_table=$(mktemp)
trap 'rm -f "$native_table"' EXIT
"${QUILLON_BATCH:-build/release/bin/quillon-batch}" --table -o "$native_table"

run_check() {  # name, then the command that runs the check
  local name=$1
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    echo "platform $name: passed ($(grep -E '^(random|near-tie) cells|^worst' "$logs/$name.log" | tr '\n' ';'))"
  else
    echo "platform $name: FAILED" >&2
    cat "$logs/$name.log" >&2
    fail=1
  fi
}

same_table() {  # name, then the command that writes the norm table to standard output
  local name=$1
  shift
  if ! "$@" | cmp -s - "$native_table"; then
    echo "platform $name: quillon-batch --table differs from the native one" >&2
    fail=1
  fi
}

double() {
  cmake -S . -B build/double -DQUILLON_EXTENDED=double -DQUILLON_GUI=OFF -DQUILLON_BENCH=OFF \
    -DQUILLON_WERROR=ON -DQUILLON_FRONT_END_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/double -j"$jobs" >/dev/null
  run_check double build/double/bin/platform_check "$table" 2000
  same_table double build/double/bin/quillon-batch --table
  # The statistics files' corpus and reproductions hold no arithmetic the double variant changes.
  if ! (cd build/double && ctest --output-on-failure -j"$jobs" -E '^(platform_check|corpus|real_files)$' >"../../$logs/double-ctest.log" 2>&1); then
    echo "platform double: the gtest suites FAILED" >&2
    cat "$logs/double-ctest.log" >&2
    fail=1
  else
    echo "platform double: $(grep -E 'tests passed' "$logs/double-ctest.log")"
  fi
}

aarch64() {
  cmake -S . -B build/aarch64 "${common[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake >/dev/null
  cmake --build build/aarch64 -j"$jobs" --target platform_check quillon-batch >/dev/null
  local arm=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
  run_check aarch64 "${arm[@]}" build/aarch64/bin/platform_check "$table" 40 quick
  same_table aarch64 "${arm[@]}" build/aarch64/bin/quillon-batch --table
}

wasm() {
  # Debian's em++ finds its JavaScript parts through NODE_PATH.
  export NODE_PATH=/usr/share/nodejs
  emcmake cmake -S . -B build/wasm "${common[@]}" -DQUILLON_BATCH=OFF >/dev/null
  cmake --build build/wasm -j"$jobs" --target platform_check >/dev/null
  run_check wasm node build/wasm/bin/platform_check.js "$table" 100 quick
}

windows() {
  # wine keeps its own Windows folder; one of the build's, made on the first run, serves the rest.
  export WINEPREFIX=$PWD/build/platforms/wine WINEDEBUG=-all
  local wine=/usr/lib/wine/wine64
  [[ -x $wine ]] || wine=wine64
  local variant dir
  for variant in x87 double; do
    dir=build/windows-$variant
    local extended=()
    [[ $variant == double ]] && extended=(-DQUILLON_EXTENDED=double)
    cmake -S . -B "$dir" "${common[@]}" "${extended[@]}" -DQUILLON_BATCH=OFF \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/x86_64-w64-mingw32.cmake >/dev/null
    cmake --build "$dir" -j"$jobs" --target platform_check >/dev/null
    run_check "windows-$variant" "$wine" "$dir/bin/platform_check.exe" "$table" 40 quick
  done
}

case "${1:-all}" in
  double) double ;;
  aarch64) aarch64 ;;
  wasm) wasm ;;
  windows) windows ;;
  all) double; aarch64; wasm; windows ;;
  *) echo "usage: $0 double|aarch64|wasm|windows|all" >&2; exit 2 ;;
esac
exit $fail
