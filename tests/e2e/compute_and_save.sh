#!/usr/bin/env bash
# End to end: the real program, copied to a fresh folder, under Xvfb, driven with xdotool as a
# person would: the keyboard through the worksheet's tab order, the mouse for Save Output. Checks
# the inputs file beside the executable and the saved report.
# Usage: compute_and_save.sh PATH_TO_QUILLON   (EXPECTED_REPORT names the helper that prints the
# report the core composes)
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z "${INSIDE_XVFB:-}" ]]; then
  export INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$exe" "$work/quillon"
export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8
"$work/quillon" >"$work/log" 2>&1 &
pid=$!

wait_window() {  # name pattern -> window id
  local id
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window matching '$1'; the program's log:" >&2
  cat "$work/log" >&2 2>/dev/null || true
  [[ -n "${E2E_SHOT:-}" ]] && import -window root "$E2E_SHOT" 2>/dev/null
  return 1
}
key() { xdotool key --delay 60 "$@"; sleep 0.15; }

ws=$(wait_window '^Quillon: Conversion')
xdotool windowfocus --sync "$ws"
sleep 0.3

# Raw score first (it has the focus), then through the tab order:
# summary group, interval group, age group, gender group, notes, Compute.
xdotool type --delay 60 "12.7"
key Tab Tab Tab             # -> the age group
key space Down              # "35 - 54 years"
key Tab space Down          # gender: "Male"
key Tab
xdotool type --delay 40 "first visit"
key Tab space               # Compute

res=$(wait_window '^Results viewer: ')
xdotool windowfocus --sync "$res"
sleep 0.3

# Save Output with the mouse: the button's centre, below the menu bar.
eval "$(xdotool getwindowgeometry --shell "$res")"
menu=$(( HEIGHT - 554 ))
xdotool mousemove --window "$res" $(( 28 + 80 )) $(( menu + 488 + 18 )) click 1
dlg=$(wait_window '^Save')
sleep 0.5
xdotool windowfocus --sync "$dlg"
sleep 0.3
[[ -n "${E2E_DEBUG:-}" ]] && xdotool getwindowname "$dlg" >&2
key ctrl+a
xdotool type --delay 30 "$work/saved-report.txt"
key Return
for _ in $(seq 50); do [[ -f "$work/saved-report.txt" ]] && break; sleep 0.1; done

# Exit, confirmed with the default button.
xdotool windowfocus --sync "$res"
xdotool mousemove --window "$res" $(( 603 + 80 )) $(( menu + 488 + 18 )) click 1
confirm=$(wait_window '^Confirm$')
xdotool windowfocus --sync "$confirm"
key Return
for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done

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
