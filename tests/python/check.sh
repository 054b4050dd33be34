#!/usr/bin/env bash
# The wheel built with no network, then tested in a fresh virtual environment.
# Usage: tests/python/check.sh QUILLON_BATCH
set -euo pipefail
batch=$(realpath "$1")
cd "$(dirname "$0")/../.."
wheel=$(scripts/build-python.sh | tail -n 1)
exec tests/python/run.sh "$wheel" "$batch"
