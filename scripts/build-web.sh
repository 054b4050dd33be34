#!/usr/bin/env bash
# Builds the browser page: the core compiled by Debian's emscripten into one script with the
# WebAssembly inside it, put together with the page's HTML, CSS and JavaScript into one file,
# build/web/quillon.html, which works from the disk with no network. Prints its path as the last
# line. The WebAssembly rides along as base64 in a script element that is never run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
export NODE_PATH=/usr/share/nodejs  # emscripten's optimizer needs Debian's acorn
emcmake cmake -S . -B build/web-core -DCMAKE_BUILD_TYPE=Release -DQUILLON_WERROR=ON \
  -DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF -DQUILLON_BATCH=OFF -DQUILLON_WEB=ON >/dev/null
cmake --build build/web-core -j"$(nproc)" --target quillon_web >/dev/null
mkdir -p build/web
# The page's script: its modules (web/app/) bundled into one by esbuild.
esbuild web/app/main.js --bundle --format=iife --target=es2020 --log-level=warning --outfile=build/web/app.js
version=$(<VERSION)
python3 - "$version" <<'PY'
import base64, hashlib, sys

version = sys.argv[1]
read = lambda path: open(path, encoding="utf-8").read()
core = read("build/web-core/bin/quillon_web.js")
wasm = base64.b64encode(open("build/web-core/bin/quillon_web.wasm", "rb").read()).decode()
# The case sheet's fallback fonts (the sheet library's list, in its order), compressed, for notes
# the standard fonts cannot show: the page has no font files of the system to read.
import gzip, re
fallbacks = re.search(r"DefaultFallbackFonts\(\) \{\s*return \{([^}]*)\}", read("src/sheet/sheet_fonts.cpp")).group(1)
fonts = "\n".join(
    f'<script id="quillonFont{i}" type="application/octet-stream">'
    f'{base64.b64encode(gzip.compress(open(path, "rb").read(), 9, mtime=0)).decode()}</script>'
    for i, path in enumerate(re.findall(r'"([^"]+)"', fallbacks)))
worker = read("web/worker.js")
app = read("build/web/app.js")
css = read("web/page.css")
for name, text in [("core", core), ("worker", worker), ("app", app), ("css", css)]:
    if "</script" in text.lower() or "</style" in text.lower():
        sys.exit(f"build-web: the {name} text would end its element early")

digest = lambda text: "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"
# Nothing may be fetched: no connection, no frame, no font, no picture from anywhere. The page's
# own scripts and style are allowed by their digests; the worker is a blob made from them.
csp = "; ".join([
    "default-src 'none'",
    f"script-src {digest(core)} {digest(app)} 'wasm-unsafe-eval'",
    f"style-src {digest(css)}",
    "img-src data: blob:",
    "worker-src blob:",
    "connect-src 'none'",
    "base-uri 'none'",
    "form-action 'none'",
])
page = read("web/page.html")
for key, value in [("@CSP@", csp), ("@VERSION@", version), ("@CSS@", css), ("@WORKER@", worker),
                   ("@WASM@", wasm), ("@FONTS@", fonts), ("@CORE@", core), ("@APP@", app)]:
    if page.count(key) != 1:
        sys.exit(f"build-web: {key} must appear once in web/page.html")
    page = page.replace(key, value)
open("build/web/quillon.html", "w", encoding="utf-8").write(page)
PY
echo "$PWD/build/web/quillon.html"
