#!/usr/bin/env bash
# The R package's help as its users read it, in text and HTML: no literal backticks (code marks
# must become code), and no en dash where a command line's two hyphens belong.
# Usage: check_help.sh PACKAGE_SOURCE_FOLDER   (after roxygen wrote its man/ folder)
set -euo pipefail
dash=$(printf '\xe2\x80\x93')
fail=0
for rd in "$1"/man/*.Rd; do
  for form in txt html; do
    out=$(R CMD Rdconv -t "$form" "$rd")
    if grep -qF '`' <<<"$out"; then echo "FAILED: $(basename "$rd") ($form) shows a backtick" >&2; fail=1; fi
    if grep -qF -- "$dash" <<<"$out" || grep -qE -- '(^|[^-])-(table|level|report)\b' <<<"$out"; then
      echo "FAILED: $(basename "$rd") ($form) turns -- into a dash" >&2; fail=1
    fi
  done
done
table_help=$(R CMD Rdconv -t html "$1/man/voks_table.Rd")
grep -qF -- 'quillon-batch --table' <<<"$table_help" ||
  { echo "FAILED: voks_table's help lost --table" >&2; fail=1; }
exit $fail
