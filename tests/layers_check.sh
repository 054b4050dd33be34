#!/usr/bin/env bash
# Fails when a source folder includes a project header of a layer above it. Dependencies run one
# way: text, distributions, engine, study; the platform layer beside them; the worksheet and the
# results above the engine; the batch tool and the windows on top.
# Usage: layers_check.sh SRC_DIR
set -euo pipefail
src=$1
declare -A allowed=(
  [text]=""
  [distributions]="text"
  [engine]="text distributions"
  [study]="text distributions engine"
  [platform]=""
  [worksheet]="text distributions engine platform"
  [results]="text distributions engine platform worksheet"
  [batch]="text distributions engine study platform"
  [app]="text distributions engine platform worksheet results"
)
bad=0
for layer in "${!allowed[@]}"; do
  for f in "$src/$layer"/*.h "$src/$layer"/*.cpp; do
    [[ -e $f ]] || continue
    while read -r used; do
      [[ $used == "$layer" || " ${allowed[$layer]} " == *" $used "* ]] && continue
      echo "layers_check: ${f#"$src"/} includes a header of $used, a layer above $layer" >&2
      bad=1
    done < <(grep -oE '^\s*#\s*include\s*"[a-z_]+/' "$f" | sed -E 's/.*"([a-z_]+)\//\1/' | sort -u)
  done
done
for dir in "$src"/*/; do
  layer=$(basename "$dir")
  [[ -v "allowed[$layer]" ]] || { echo "layers_check: $layer has no place among the layers" >&2; bad=1; }
done
exit $bad
