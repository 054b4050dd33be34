#!/usr/bin/env bash
# The Python module as a researcher meets it: the wheel installed into a fresh virtual environment
# (made with --system-site-packages, for Debian's numpy and pandas, and no network), then pytest
# from outside the source tree.
# Usage: tests/python/run.sh WHEEL QUILLON_BATCH
set -euo pipefail
wheel=$(realpath "$1")
batch=$(realpath "$2")
source_tree=$(cd "$(dirname "$0")/../.." && pwd)
venv=$(mktemp -d)
trap 'rm -rf "$venv"' EXIT
/usr/bin/python3 -m venv --system-site-packages "$venv"
"$venv/bin/python" -m pip install -q --no-deps --no-index "$wheel"
cd "$venv"
QUILLON_SOURCE=$source_tree QUILLON_BATCH=$batch \
  "$venv/bin/python" -m pytest -q -p no:cacheprovider "$source_tree/tests/python/test_quillon.py"
