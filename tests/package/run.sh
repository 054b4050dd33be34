#!/usr/bin/env bash
# The Debian package built from BUILD_DIR, then checked as a user meets it.
# Usage: tests/package/run.sh BUILD_DIR EXPECTED_REPORT_HELPER
set -euo pipefail
build_dir=$(realpath "$1")
helper=$(realpath "$2")
cd "$(dirname "$0")/../.."
deb=$(QUILLON_BUILD_DIR=$build_dir scripts/package.sh | tail -n 1)
exec tests/package/check_package.sh "$deb" "$helper"
