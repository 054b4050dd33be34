#!/usr/bin/env bash
# Refreshes docs/worksheet.png and docs/results.png: the program under Xvfb, one case entered with
# xdotool, each window captured with ImageMagick's import.
# Usage: scripts/screenshots.sh [PATH_TO_QUILLON]   (default build/release/bin/quillon)
set -euo pipefail
cd "$(dirname "$0")/.."
exe=$(realpath "${1:-build/release/bin/quillon}")
if [[ -z "${INSIDE_XVFB:-}" ]]; then
  export INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$exe"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
cp "$exe" "$work/quillon"
"$work/quillon" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

find_window() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 && return 0
    sleep 0.1
  done
  return 1
}
ws=$(find_window '^Quillon: Conversion')
xdotool windowfocus --sync "$ws"; sleep 0.3
xdotool type --delay 50 "17"
xdotool key --delay 80 Tab Tab Tab space Tab space Down Tab
xdotool type --delay 30 "Follow-up in six weeks"
sleep 0.3
import -window "$ws" docs/worksheet.png
xdotool key Tab space
res=$(find_window '^Results viewer: ')
sleep 0.5
import -window "$res" docs/results.png
echo "wrote docs/worksheet.png and docs/results.png"
