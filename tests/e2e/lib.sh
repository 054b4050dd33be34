# Shared by the end-to-end scripts: sourced, not run.
#   e2e_in_xvfb "$@"        re-runs the calling script under a fresh Xvfb (once)
#   e2e_wait_window PATTERN the id of the first visible window whose name matches, waiting up to
#                           E2E_TIMEOUT seconds (default 120, a hang limit); on a timeout, the program's log
#                           ($E2E_LOG) goes to standard error and the call fails
#   e2e_focus ID            gives the window the keyboard and waits until it has it
#   e2e_key KEY...          presses keys, one after the other
#   e2e_wait_for CMD...     polls CMD (a command or a shell function) until it succeeds, up to
#                           E2E_TIMEOUT seconds
#   e2e_save_output WIN F   Save Output in the results window WIN, saved as F through the dialog
#   e2e_exit WIN PID        Exit in the results window WIN, confirmed; waits for PID to end

e2e_in_xvfb() {
  if [[ -z "${INSIDE_XVFB:-}" ]]; then
    export INSIDE_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
  fi
  export QT_QPA_PLATFORM=xcb
}

e2e_wait_window() {
  # Asked again until it answers: one search can fail on its own when a window it is looking at
  # goes away meanwhile (a menu closing), which says nothing of the window waited for.
  local id="" deadline=$((SECONDS + ${E2E_TIMEOUT:-120}))
  while ((SECONDS < deadline)); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)
    if [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.05
  done
  echo "no window matching '$1' within ${E2E_TIMEOUT:-120} s; the program's log:" >&2
  cat "${E2E_LOG:-/dev/null}" >&2 2>/dev/null || true
  return 1
}

e2e_focus() {
  xdotool windowfocus --sync "$1"
  local want=$1
  _e2e_has_focus() { [[ $(xdotool getwindowfocus 2>/dev/null) == "$want" ]]; }
  e2e_wait_for _e2e_has_focus || true
}

e2e_key() { xdotool key --delay 60 "$@"; }

e2e_wait_for() {
  local deadline=$((SECONDS + ${E2E_TIMEOUT:-120}))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

# The results window's buttons lie below its menu bar, whose height is the window's less 554.
_e2e_click_results_button() {  # window, button's left edge
  local WIDTH HEIGHT X Y SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove --window "$1" $(( $2 + 80 )) $(( HEIGHT - 554 + 488 + 18 )) click 1
}

e2e_save_output() {
  local target=$2 dlg
  e2e_focus "$1"
  _e2e_click_results_button "$1" 28
  dlg=$(e2e_wait_window '^Save') || return 1
  e2e_focus "$dlg"
  e2e_key ctrl+a
  xdotool type --delay 30 "$target"
  e2e_key Return
  _e2e_saved() { test -s "$target"; }
  e2e_wait_for _e2e_saved || true
  _e2e_dialog_gone() { ! xdotool search --onlyvisible --name '^Save' >/dev/null; }
  e2e_wait_for _e2e_dialog_gone || true
}

e2e_exit() {
  local confirm pid=$2
  e2e_focus "$1"
  _e2e_click_results_button "$1" 603
  confirm=$(e2e_wait_window '^Confirm$') || return 1
  e2e_focus "$confirm"
  e2e_key Return
  _e2e_ended() { ! kill -0 "$pid" 2>/dev/null; }
  e2e_wait_for _e2e_ended
}
