#!/usr/bin/env bash
# The R package as CRAN's check meets it: built for VARIANT with the references quillon-batch and
# the literal reports give for the same cases, then R CMD check (no network; an ERROR or a WARNING
# fails), then its help as users read it.
# Usage: tests/r/check.sh VARIANT QUILLON_BATCH EXPECTED_REPORT   (VARIANT: long-double or double)
set -euo pipefail
variant=$1
batch=$(realpath "$2")
expected_report=$(realpath "$3")
cd "$(dirname "$0")/../.."
refs=$(mktemp -d)
trap 'rm -rf "$refs"' EXIT
"$batch" r/tests/testthat/cases.csv --quiet -o "$refs/batch_scored.csv" || [[ $? -eq 1 ]]
"$batch" tests/batch/fixtures/stat/study.sav --quiet --map gender=geschl --map age_band=altersgr \
  --map age=alter --map raw_score=voks --female weiblich --male männlich \
  -o "$refs/study_scored.csv" || [[ $? -eq 1 ]]
"$expected_report" 0 0 12 "first visit" >"$refs/report_0_0_12.txt"
"$expected_report" 1 2 25 >"$refs/report_1_2_25.txt"
"$expected_report" 1 1 19 >"$refs/report_1_1_19.txt"

tarball=$(QUILLON_R_REFERENCES=$refs scripts/build-r.sh "$variant" | tail -n 1)
folder=$(dirname "$tarball")
(cd "$folder" && _R_CHECK_CRAN_INCOMING_REMOTE_=false R CMD check --no-manual "$tarball" >check.log 2>&1) || true
status=$(grep '^Status:' "$folder/check.log" || echo "Status: no result")
echo "R CMD check ($variant): $status"
if grep -qE 'ERROR|WARNING' <<<"$status" || [[ $status == "Status: no result" ]]; then
  cat "$folder/check.log"
  find "$folder/quillon.Rcheck/tests" -name '*.Rout.fail' -exec cat {} + 2>/dev/null || true
  exit 1
fi
tests/r/check_help.sh "$folder/quillon"
