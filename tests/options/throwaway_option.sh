#!/usr/bin/env bash
# An option added to the option table alone reaches every front end that lists options: the
# source tree is copied, one row is added to src/study/option_table.h and nothing else, and each
# front end is built from the copy: quillon-batch's --help and the man page's list, Python's
# score() and report() signatures, R's voks_score() and voks_report() arguments and help, and the
# page's study form (its DOM once the page's script has run, in headless Chromium).
# Usage: tests/options/throwaway_option.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copy=$work/source
mkdir -p "$copy"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) | tar -xf - -C "$copy"

/usr/bin/python3 - "$copy/src/study/option_table.h" <<'PY'
import sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
start = text.index("inline constexpr StudyOption kStudyOptions[] = {")
end = text.index("\n};", start)
row = ('\n    {"throwaway", "", OptionKind::kValue, "WORD", nullptr, "", "a throwaway option of the test",'
        ' "throwaway", "optThrowaway", "", nullptr},')
open(path, "w", encoding="utf-8").write(text[:end] + row + text[end:])
PY

fail=0
check() {  # what, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "throwaway option: in $what"; else echo "throwaway option: NOT in $what" >&2; fail=1; fi
}
jobs=$(nproc)
cd "$copy"

cmake -S . -B build/tool -DCMAKE_BUILD_TYPE=Release -DQUILLON_GUI=OFF -DQUILLON_TESTS=OFF -DQUILLON_BENCH=OFF \
  >/dev/null
cmake --build build/tool -j"$jobs" --target quillon-batch man_pages >/dev/null
check "--help" grep -q -- '--throwaway WORD' <(build/tool/bin/quillon-batch --help)
check "the man page" grep -qF -- '.BI \-\-throwaway " WORD"' build/tool/man/quillon-batch.1

wheel=$(scripts/build-python.sh 2>/dev/null | tail -n 1)
mkdir -p "$work/wheel"
(cd "$work/wheel" && /usr/bin/python3 -m zipfile -e "$wheel" .)
check "Python's score() and report()" env PYTHONPATH="$work/wheel" /usr/bin/python3 -c '
import inspect, quillon
assert "throwaway" in inspect.signature(quillon.score).parameters
assert "throwaway" in inspect.signature(quillon.report).parameters'

tarball=$(scripts/build-r.sh 2>/dev/null | tail -n 1)
tar -xzf "$tarball" -C "$work"
r_has() {
  grep -qE '^voks_score <- function\(.*throwaway = NULL' "$work/quillon/R/quillon.R" &&
    grep -qE 'notes = character\(\), .*throwaway = NULL\) \{' "$work/quillon/R/quillon.R" &&
    grep -qF '\item{throwaway}' "$work/quillon/man/voks_score.Rd"
}
check "R's voks_score() and voks_report()" r_has

page=$(scripts/build-web.sh 2>/dev/null | tail -n 1)
browser=$(command -v chromium)
flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
       --disable-component-update --disable-sync --user-data-dir="$work/profile" --virtual-time-budget=10000)
[[ $(id -u) -eq 0 ]] && flags+=(--no-sandbox)
"$browser" "${flags[@]}" --dump-dom "file://$page" >"$work/page.html" 2>/dev/null
check "the page's study form" grep -qE '<input id="optThrowaway" type="text">' "$work/page.html"
exit $fail
