#!/usr/bin/env bash
# Installs the Debian packages Quillon needs, only when some are missing.
# Usage: scripts/install-deps.sh [run|build|test|bench]   (default: test)
#   run    build and start the program
#   build  build everything that ships: the program, quillon-batch, the Debian package, the R
#          package, the Python wheel and the browser page (no network beyond Debian's packages)
#   test   build, plus what the tests need (and the page tests' npm packages)
#   bench  test, plus the comparison benchmarks and the scripts that remake checked-in references
set -euo pipefail

what=${1:-test}

run_pkgs=(g++ cmake qt6-base-dev libcups2-dev fonts-liberation libreadstat-dev zlib1g-dev
  libisal-dev fonts-dejavu-core fonts-droid-fallback)
build_pkgs=("${run_pkgs[@]}" libcli11-dev dpkg-dev help2man groff-base
  r-base-dev r-cran-rcpp r-cran-roxygen2
  python3-dev python3-pybind11 pybind11-dev python3-numpy python3-pandas python3-setuptools
  python3-wheel python3-pip
  emscripten node-acorn nodejs esbuild)
test_pkgs=("${build_pkgs[@]}" libgtest-dev libbenchmark-dev libboost-math-dev
  nlohmann-json3-dev clang libclang-rt-14-dev
  xvfb xauth xdotool x11-utils x11-xkb-utils imagemagick strace
  cups cups-client cups-bsd printer-driver-cups-pdf poppler-utils qpdf
  man-db lintian desktop-file-utils appstream util-linux time
  r-cran-testthat qemu-user g++-aarch64-linux-gnu g++-mingw-w64-x86-64 wine64
  python3-pytest python3-venv r-cran-haven r-cran-jsonlite python3-openpyxl pspp
  chromium chromium-driver python3-selenium webkit2gtk-driver firefox-esr)
# bench: the comparison benchmarks and the scripts that remake checked-in references and icons
bench_pkgs=("${test_pkgs[@]}" python3 python3-scipy python3-mpmath librsvg2-bin readstat fonts-urw-base35 valgrind
  r-cran-data.table)

case "$what" in
  run) pkgs=("${run_pkgs[@]}") ;;
  build) pkgs=("${build_pkgs[@]}") ;;
  test) pkgs=("${test_pkgs[@]}") ;;
  bench) pkgs=("${bench_pkgs[@]}") ;;
  *) echo "usage: $0 [run|build|test|bench]" >&2; exit 2 ;;
esac

# The browser page's tests inject axe-core into the page and drive Firefox with puppeteer-core
# (npm, neither packaged by Debian), at the versions their lock file pins.
npm_tools() {
  [[ $what == run || $what == build ]] && return 0
  local web
  web="$(cd "$(dirname "$0")/.." && pwd)/tests/web"
  [[ -f $web/node_modules/axe-core/axe.min.js && -f $web/node_modules/puppeteer-core/package.json ]] && return 0
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
}

missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  npm_tools
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  if command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
  else
    echo "Neither root nor sudo here: as root, run" >&2
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
npm_tools
