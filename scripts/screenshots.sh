#!/usr/bin/env bash
# Refreshes the pictures and examples in docs/: the program under Xvfb, one case entered with
# xdotool, each window captured with ImageMagick's import, the report saved as text and as PDF
# through the results window, and the PDF's first page rendered with pdftoppm.
# Usage: scripts/screenshots.sh [PATH_TO_QUILLON]   (default build/release/bin/quillon)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/release/bin/quillon}")
source tests/e2e/lib.sh
e2e_in_xvfb "$exe"
work=$(mktemp -d)
cp "$exe" "$work/quillon"
export E2E_LOG="$work/log"
"$work/quillon" >"$work/log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

save_through_dialog() {  # file name
  local dlg
  dlg=$(e2e_wait_window '^Save')
  e2e_focus "$dlg"
  e2e_key ctrl+a
  xdotool type --delay 30 "$1"
  e2e_key Return
  local target=$1
  written() { test -s "$target"; }
  e2e_wait_for written
}

ws=$(e2e_wait_window '^Quillon: Conversion')
e2e_focus "$ws"
xdotool type --delay 50 "17"
e2e_key Tab Tab Tab space Tab space Down Tab
xdotool type --delay 30 "Follow-up in six weeks"
import -window "$ws" docs/worksheet.png
e2e_key Tab space
res=$(e2e_wait_window '^Results viewer: ')
e2e_focus "$res"
import -window "$res" docs/results.png

eval "$(xdotool getwindowgeometry --shell "$res")"
menu=$(( HEIGHT - 554 ))
xdotool mousemove --window "$res" $(( 28 + 80 )) $(( menu + 488 + 18 )) click 1
save_through_dialog "$work/results.txt"
cp "$work/results.txt" docs/results-example.txt
e2e_focus "$res"
xdotool mousemove --window "$res" 40 10 click 1
sleep 0.5
e2e_key Down Down Down Return   # "Save as PDF..."
save_through_dialog "$work/results.pdf"
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$work/results.pdf" docs/results-pdf
# The chart of the case: "Chart", "Show Last Case...".
e2e_focus "$res"
xdotool mousemove --window "$res" 140 10 click 1
sleep 0.5
e2e_key Down Return
chart=$(e2e_wait_window '^Chart of the last case$')
sleep 0.5
import -window "$chart" docs/chart.png
echo "wrote docs/worksheet.png, docs/results.png, docs/results-example.txt, docs/results-pdf.png, docs/chart.png"
