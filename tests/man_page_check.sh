#!/usr/bin/env bash
# The batch tool's man page: groff finds nothing to warn about, and every option --help lists is
# described in it.
# Usage: man_page_check.sh MAN_PAGE QUILLON_BATCH
set -euo pipefail
page=$1 tool=$2
warnings=$(groff -ww -man -Tutf8 -z "$page" 2>&1)
if [[ -n $warnings ]]; then
  echo "FAILED: groff warns about $page:" >&2
  echo "$warnings" >&2
  exit 1
fi
text=$(MANWIDTH=100 man -l "$page" 2>/dev/null)
missing=0
for option in $("$tool" --help | grep -oE '^  (-[a-z],)?--[a-z0-9-]+' | grep -oE -- '--[a-z0-9-]+'); do
  if ! grep -qF -- "$option" <<<"$text"; then
    echo "FAILED: $option is in --help but not in the man page" >&2
    missing=1
  fi
done
exit $missing
