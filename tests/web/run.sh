#!/usr/bin/env bash
# The browser page's tests in Debian's headless Chromium.
# Usage: tests/web/run.sh PAGE QUILLON_BATCH
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export QUILLON_PAGE=$(realpath "$1") QUILLON_BATCH=$(realpath "$2")
cd "$here"
/usr/bin/python3 -m pytest -q -p no:cacheprovider page_test.py
