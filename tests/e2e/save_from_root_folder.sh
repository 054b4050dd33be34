#!/usr/bin/env bash
# End to end: the real program started with the root folder as its working folder, as a desktop
# menu may start it. Save Output, with the dialog's first proposal taken as it stands, saves into
# the user's documents folder, never into the working folder.
# Usage: save_from_root_folder.sh PATH_TO_QUILLON
set -euo pipefail
exe=$1
here=$(cd "$(dirname "$0")" && pwd)

source "$here/lib.sh"
e2e_in_xvfb "$@"

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp "$exe" "$work/quillon"
mkdir -p "$work/home/Documents"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" LC_ALL=C.UTF-8
(cd / && exec "$work/quillon") >"$work/log" 2>&1 &
pid=$!
before=$(ls -A /)

ws=$(e2e_wait_window '^Quillon: Conversion')
e2e_focus "$ws"
xdotool type --delay 60 "12"
e2e_key Tab Tab Tab space Tab space Tab Tab space   # age group, gender group, notes, Compute

res=$(e2e_wait_window '^Results viewer: ')
e2e_focus "$res"
_e2e_click_results_button "$res" 28
dlg=$(e2e_wait_window '^Save')
e2e_focus "$dlg"
e2e_key Return                     # the proposal as it stands
saved() { test -s "$work/home/Documents/results.txt"; }
e2e_wait_for saved || true

fail=0
if ! saved; then echo "FAILED: nothing saved in the documents folder" >&2; fail=1; fi
if [[ -e /results.txt && ! $before == *results.txt* ]]; then
  echo "FAILED: saved into the root folder" >&2; rm -f /results.txt; fail=1
fi
if xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1; then
  echo "FAILED: an error box is open" >&2; fail=1
fi
kill "$pid" 2>/dev/null || true
if ((fail)); then echo "--- program log"; cat "$work/log"; exit 1; fi
echo "e2e: save from the root folder: 1 passed, 0 failed"
