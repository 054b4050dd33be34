#!/usr/bin/env python3
"""What dates cost quillon-batch: 1,000,000 cases of an SPSS .sav with a kept date (DATE11) and a
kept date and time (DATETIME20), scored with --keep-columns into CSV, xlsx, sav and dta, against
the same file whose two columns hold the same numbers as plain numbers (F8.0, F12.0). Median
wall time of five runs of each, taken in turns so that the machine's load falls on both alike,
and the dates' share of the run.

The files are written by haven (Rscript).

Usage: bench/date_conversion_scale.py PATH_TO_QUILLON_BATCH [ROWS]   (default 1000000)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

MAKE = r"""
library(haven)
args <- commandArgs(TRUE)
n <- as.integer(args[1])
set.seed(11)
d <- data.frame(id = sprintf("P%07d", seq_len(n)))
d$gender <- sample(c("f", "m"), n, TRUE)
d$age_band <- sample(c("16-34", "35-54", "55+"), n, TRUE)
d$raw_score <- as.numeric(sample(5:25, n, TRUE))
days <- as.Date("1930-01-01") + sample(0:36000, n, TRUE)
stamps <- as.POSIXct("1990-01-01", tz = "UTC") + sample(0:1e9, n, TRUE)
dated <- d
dated$visit <- structure(days, format.spss = "DATE11")
dated$stamp <- structure(stamps, format.spss = "DATETIME20")
write_sav(dated, args[2])
# The same numbers SPSS stores for them (seconds from 14 October 1582), as plain numbers.
plain <- d
plain$visit <- structure(as.numeric(days) * 86400 + 12219379200, format.spss = "F12.0")
plain$stamp <- structure(as.numeric(stamps) + 12219379200, format.spss = "F12.0")
write_sav(plain, args[3])
"""


def run(batch, source, out):
    start = time.perf_counter()
    subprocess.run([batch, source, "--keep-columns", "--quiet", "-o", out], check=True,
                   stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    batch = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    with tempfile.TemporaryDirectory() as folder:
        dated, plain = os.path.join(folder, "dated.sav"), os.path.join(folder, "plain.sav")
        subprocess.run(["Rscript", "-e", MAKE, str(rows), dated, plain], check=True)
        print(f"{rows:,} rows, median of 5 runs each")
        print(f"{'target':8} {'dates (s)':>10} {'numbers (s)':>12} {'dates cost':>11}")
        for target in ["csv", "xlsx", "sav", "dta"]:
            out = os.path.join(folder, f"out.{target}")
            times = {"dated": [], "plain": []}
            for _ in range(5):
                for kind, source in (("dated", dated), ("plain", plain)):
                    times[kind].append(run(batch, source, out))
            with_dates, without = statistics.median(times["dated"]), statistics.median(times["plain"])
            print(f"{target:8} {with_dates:10.2f} {without:12.2f} {100 * (with_dates / without - 1):+10.1f}%")


if __name__ == "__main__":
    main()
