#!/usr/bin/env bash
# The page built into its one offline file, then tested in one engine (see run.sh).
# Usage: tests/web/check.sh QUILLON_BATCH [chromium|webkit|firefox]
set -euo pipefail
batch=$(realpath "$1")
cd "$(dirname "$0")/../.."
page=$(scripts/build-web.sh | tail -n 1)
exec tests/web/run.sh "$page" "$batch" "${2:-chromium}"
