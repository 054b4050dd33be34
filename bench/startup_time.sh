#!/usr/bin/env bash
# Start-up to the worksheet shown, under Xvfb: starts the program RUNS times (default 11), polls for
# its visible window, and prints every time and the median in milliseconds.
# Usage: bench/startup_time.sh PATH_TO_QUILLON [RUNS]
set -euo pipefail
exe=$1
runs=${2:-11}
if [[ -z "${INSIDE_XVFB:-}" ]]; then
  export INSIDE_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
export QT_QPA_PLATFORM=xcb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$exe" "$work/quillon"
times=()
for _ in $(seq "$runs"); do
  start=$(date +%s%N)
  "$work/quillon" 2>/dev/null &
  pid=$!
  until xdotool search --onlyvisible --name '^Quillon: Conversion' >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  kill "$pid"; wait "$pid" 2>/dev/null || true
  times+=($(( (end - start) / 1000000 )))
done
sorted=($(printf '%s\n' "${times[@]}" | sort -n))
echo "start-up to worksheet shown (ms): ${times[*]}"
echo "median: ${sorted[$(( runs / 2 ))]} ms"
