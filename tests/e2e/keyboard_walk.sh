#!/usr/bin/env bash
# End to end, by keyboard alone: the real program under Xvfb. A Compute from the worksheet, then
# F10 opens the results window's first menu, the arrow keys reach "Save Case Sheet...", Enter and
# the real save dialog save the sheet; Alt alone opens the menus, Right and Down reach "Show Last
# Case...", and Escape closes the chart window.
# Usage: keyboard_walk.sh PATH_TO_QUILLON
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/lib.sh"
e2e_in_xvfb "$@"

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$exe" "$work/quillon"
export LC_ALL=C.UTF-8 E2E_LOG="$work/log"
"$work/quillon" >"$work/log" 2>&1 &
pid=$!

ws=$(e2e_wait_window '^Quillon: Conversion')
e2e_focus "$ws"
xdotool type --delay 60 "17"
e2e_key Tab Tab Tab         # -> the age group
e2e_key space Down          # "35 - 54 years"
e2e_key Tab space           # gender: "Female"
e2e_key Tab
xdotool type --delay 40 "first visit"
e2e_key Tab space           # Compute

res=$(e2e_wait_window '^Results viewer: ')
e2e_focus "$res"

fail=0
check() { if ! "$@"; then echo "FAILED: $*" >&2; fail=1; fi; }

# F10, then Print All, Print Selection, Save as PDF..., Save Case Sheet...
e2e_key F10
e2e_key Down Down Down Down Return
dlg=$(e2e_wait_window '^Save')
e2e_focus "$dlg"
e2e_key ctrl+a
xdotool type --delay 30 "$work/sheet.pdf"
e2e_key Return
_saved() { test -s "$work/sheet.pdf"; }
check e2e_wait_for _saved
check qpdf --check "$work/sheet.pdf"
text=$(pdftotext -layout "$work/sheet.pdf" - 2>/dev/null || true)
for want in "Computed 20" "first visit" "Age band for patient is: 35-54 years" "Females aged 35 to 54"; do
  [[ $text == *"$want"* ]] || { echo "FAILED: the sheet lacks \"$want\"" >&2; fail=1; }
done

# Alt alone, Right to the Chart menu, Down to Show Last Case..., Enter; then Escape.
_dialog_gone() { ! xdotool search --onlyvisible --name '^Save' >/dev/null; }
check e2e_wait_for _dialog_gone
e2e_focus "$res"
e2e_key alt
e2e_key Right Down Return
chart=$(e2e_wait_window '^Chart of the last case$') || { echo "FAILED: no chart window" >&2; fail=1; }
if [[ -n ${chart:-} ]]; then
  e2e_focus "$chart"
  e2e_key Escape
  _chart_gone() { ! xdotool search --onlyvisible --name '^Chart of the last case$' >/dev/null; }
  check e2e_wait_for _chart_gone
fi

if ((fail)); then
  echo "--- program log"; cat "$work/log"
  exit 1
fi
echo "e2e: keyboard walk: 1 passed, 0 failed"
