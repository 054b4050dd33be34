#!/usr/bin/env bash
# End to end: the real program, copied to a fresh folder, under Xvfb, driven with xdotool as a
# person would: the keyboard through the worksheet's tab order, the mouse for Save Output. Checks
# the inputs file beside the executable and the saved report.
# Usage: compute_and_save.sh PATH_TO_QUILLON   (EXPECTED_REPORT names the helper that prints the
# report the core composes)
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

# Raw score first (it has the focus), then through the tab order:
# summary group, interval group, age group, gender group, notes, Compute.
xdotool type --delay 60 "12.7"
e2e_key Tab Tab Tab         # -> the age group
e2e_key space Down          # "35 - 54 years"
e2e_key Tab space Down      # gender: "Male"
e2e_key Tab
xdotool type --delay 40 "first visit"
e2e_key Tab space           # Compute

res=$(e2e_wait_window '^Results viewer: ')
e2e_focus "$res"

# Save Output and Exit with the mouse, the file name typed into the real save dialog.
e2e_save_output "$res" "$work/saved-report.txt"
e2e_exit "$res" "$pid" || true

fail=0
check() { if ! "$@"; then echo "FAILED: $*" >&2; fail=1; fi; }
if kill -0 "$pid" 2>/dev/null; then echo "FAILED: the program did not end after Exit" >&2; fail=1; fi
check cmp <(printf '12.7        ') "$work/voks_score.txt"
"$EXPECTED_REPORT" 1 1 12 "first visit" >"$work/expected.txt"
check cmp "$work/expected.txt" "$work/saved-report.txt"
if ((fail)); then
  echo "--- program log"; cat "$work/log"
  echo "--- saved"; cat -A "$work/saved-report.txt" 2>/dev/null | head -40
  exit 1
fi
echo "e2e: compute and save: 1 passed, 0 failed"
