#!/usr/bin/env bash
# Fails when a source of the Qt-free core, or any project header it includes (followed through
# further includes), includes a Qt header.
# Usage: core_is_qt_free.sh SRC_DIR "a.cpp;b.cpp;..."   (sources relative to SRC_DIR or absolute)
set -euo pipefail
src=$1
IFS=';' read -r -a sources <<<"$2"
declare -A seen=()
queue=()
for s in "${sources[@]}"; do [[ "$s" = /* ]] && queue+=("$s") || queue+=("$src/$s"); done
bad=0
while ((${#queue[@]})); do
  f=${queue[0]}; queue=("${queue[@]:1}")
  [[ -n "${seen[$f]:-}" ]] && continue
  seen[$f]=1
  if grep -nE '^\s*#\s*include\s*<(Q[A-Za-z]*|qt[^>]*)(/[^>]*)?>' "$f"; then
    echo "core_is_qt_free: $f includes a Qt header" >&2
    bad=1
  fi
  while read -r inc; do
    [[ -f "$src/$inc" ]] && queue+=("$src/$inc")
  done < <(sed -nE 's/^\s*#\s*include\s*"([^"]+)".*/\1/p' "$f")
done
echo "core_is_qt_free: ${#seen[@]} files checked"
exit "$bad"
