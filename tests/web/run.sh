#!/usr/bin/env bash
# The browser page's tests in one engine: Debian's headless Chromium (the default), WebKitGTK's
# MiniBrowser through WebKitWebDriver under its own Xvfb, or Firefox ESR through puppeteer-core
# (firefox_test.mjs; headless, but windowed on its own Xvfb where X key events type AltGr).
# Usage: tests/web/run.sh PAGE QUILLON_BATCH [chromium|webkit|firefox]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export QUILLON_PAGE=$(realpath "$1") QUILLON_BATCH=$(realpath "$2") QUILLON_ENGINE=${3:-chromium}
cd "$here"
if [[ $QUILLON_ENGINE == firefox ]]; then
  export QUILLON_SOURCE=$(cd ../.. && pwd)
  exec xvfb-run -a -s "-screen 0 1920x1200x24" node --test firefox_test.mjs
fi
if [[ $QUILLON_ENGINE == webkit ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1200x24" /usr/bin/python3 -m pytest -q -p no:cacheprovider -W ignore::DeprecationWarning page_test.py
fi
exec /usr/bin/python3 -m pytest -q -p no:cacheprovider page_test.py
