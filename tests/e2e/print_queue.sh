#!/usr/bin/env bash
# Printing on a real print queue: starts cupsd when it is not running, adds a cups-pdf queue and
# makes it the default, runs Print All from the results window of the real program (under Xvfb,
# driven with xdotool), and checks that one job completed and its one-page PDF appeared. Then, with
# no default printer, Print All shows the error box and nothing else changes.
# Needs root (it administers the print system); exits 77 (skipped) otherwise.
# Usage: print_queue.sh PATH_TO_QUILLON
set -euo pipefail
exe=$1
if [[ $(id -u) -ne 0 ]]; then echo "print_queue: needs root to set up a print queue; skipped"; exit 77; fi

here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
e2e_in_xvfb "$@"

queue=quillon-test-pdf
pdf_dir="$(getent passwd "$(id -un)" | cut -d: -f6)/PDF"
work=$(mktemp -d)
previous_default=$(lpstat -d 2>/dev/null | sed -n 's/^system default destination: //p' || true)
cleanup() {
  kill "${pid:-}" 2>/dev/null || true
  lpadmin -x "$queue" 2>/dev/null || true
  [[ -n "$previous_default" ]] && lpadmin -d "$previous_default" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  cupsd
  scheduler_running() { lpstat -r 2>/dev/null | grep -q "is running"; }
  e2e_wait_for scheduler_running || true
fi
lpadmin -p "$queue" -E -v cups-pdf:/ -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd 2>/dev/null
lpadmin -d "$queue"

completed() { { lpstat -W completed -o "$queue" 2>/dev/null || true; } | wc -l; }
pdfs() { { ls "$pdf_dir"/*.pdf 2>/dev/null || true; } | wc -l; }
jobs_before=$(completed)
pdfs_before=$(pdfs)

cp "$exe" "$work/quillon"
export E2E_LOG="$work/log"
"$work/quillon" >"$work/log" 2>&1 &
pid=$!

visible_windows() { xdotool search --onlyvisible --name '' 2>/dev/null | wc -l; }
menu_open() { (( $(visible_windows) > windows_before )); }
printed() { (( $(completed) > jobs_before && $(pdfs) > pdfs_before )); }
print_all() {  # opens "Printer options..." with the mouse and picks "Print All"
  e2e_focus "$res"
  xdotool mousemove --window "$res" 40 10 click 1
  e2e_wait_for menu_open || true  # the popup is one more visible window
  e2e_key Down Return
}

ws=$(e2e_wait_window '^Quillon: Conversion')
e2e_focus "$ws"
xdotool type --delay 60 "19"
e2e_key Tab Tab Tab space Tab space Tab Tab space   # 16 - 34, Female, Compute
res=$(e2e_wait_window '^Results viewer: ')
windows_before=$(visible_windows)

fail=0
print_all
E2E_TIMEOUT=300 e2e_wait_for printed || true
if (( $(completed) != jobs_before + 1 )); then
  echo "FAILED: expected one completed job on $queue, found $(( $(completed) - jobs_before ))" >&2; fail=1
fi
newest=$(ls -t "$pdf_dir"/*.pdf 2>/dev/null | head -n 1 || true)
if [[ -z "$newest" ]] || (( $(pdfs) <= pdfs_before )); then
  echo "FAILED: no PDF appeared in $pdf_dir" >&2; fail=1
elif [[ "$newest" != *Quillon_results* ]] || ! pdfinfo "$newest" | grep -q '^Pages: *1$'; then
  # The queue's filters re-encode the fonts, so the text itself is checked by the layout tests that
  # print to a PDF file directly; here the document's name and its one page are.
  echo "FAILED: $newest is not the one-page results document" >&2; fail=1
fi

# Print Case Sheet, by keyboard: F10, then Print All, Print Selection, Save as PDF..., Save Case
# Sheet..., Print Case Sheet. The sheet's PDF goes to the queue as it is: one job, one page.
jobs_before=$(completed)
pdfs_before=$(pdfs)
e2e_focus "$res"
e2e_key F10
e2e_key Down Down Down Down Down Return
E2E_TIMEOUT=300 e2e_wait_for printed || true
if (( $(completed) != jobs_before + 1 )); then
  echo "FAILED: Print Case Sheet: expected one completed job, found $(( $(completed) - jobs_before ))" >&2; fail=1
fi
newest=$(ls -t "$pdf_dir"/*.pdf 2>/dev/null | head -n 1 || true)
if [[ -z "$newest" || "$newest" != *case_sheet* ]] || ! pdfinfo "$newest" | grep -q '^Pages: *1$'; then
  echo "FAILED: ${newest:-no PDF} is not the one-page case sheet" >&2; fail=1
fi
# Print All that must fail: the error box appears and is closed. Argument: the case, for the log.
print_all_expecting_error() {
  jobs_before=$(completed)
  pdfs_before=$(pdfs)
  print_all
  if error_box=$(e2e_wait_window '^Error$'); then
    e2e_focus "$error_box"; e2e_key Return
  else
    echo "FAILED: no error box $1" >&2; fail=1
  fi
}

# A queue that refuses jobs: the error box, no job and no PDF.
cupsreject -r "closed for the test" "$queue"
print_all_expecting_error "when the queue refuses jobs"
anything_printed() { (( $(completed) > jobs_before || $(pdfs) > pdfs_before )); }
E2E_TIMEOUT=3 e2e_wait_for anything_printed && { echo "FAILED: a refusing queue printed" >&2; fail=1; }
cupsaccept "$queue"

# No default printer: the error box, and nothing else changes.
lpadmin -x "$queue"
print_all_expecting_error "without a default printer"
if ! xdotool search --onlyvisible --name '^Results viewer: ' >/dev/null; then
  echo "FAILED: the results window is gone" >&2; fail=1
fi
(( $(pdfs) == pdfs_before )) || { echo "FAILED: a PDF appeared without a printer" >&2; fail=1; }
kill -0 "$pid" 2>/dev/null || { echo "FAILED: the program ended" >&2; fail=1; }

if ((fail)); then echo "--- program log"; cat "$work/log"; exit 1; fi
echo "print queue: 1 passed, 0 failed"
