#!/usr/bin/env python3
"""quillon-batch's jobs side by side in one run, with the bound they are held to: the same cases
(id, gender, age, raw score and three columns kept) as CSV and as an SPSS file written by haven,
scored into CSV, SPSS, Excel and Stata; wall time, the median of several runs each, and the ratios
the goals are stated in (Stata's beside them):

  CSV -> CSV    against writing and flushing a file of its output's size, run in turns
  CSV -> sav    against CSV -> CSV with the same columns kept
  sav -> sav    against CSV -> CSV
  sav -> xlsx   against sav -> CSV

Read the ratios: the machine is shared, and every job of one run meets the same load.

Usage: bench/formats_bench.py PATH_TO_QUILLON_BATCH [ROWS [RUNS]]   (default 1000000 5; the
xlsx job runs at most 3 times)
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
set.seed(7)
sex <- sample(1:2, n, TRUE)
age <- sample(16:90, n, TRUE)
raw <- sample(5:25, n, TRUE)
data <- data.frame(id = sprintf("P%07d", seq_len(n)))
data$gender <- labelled(sex, c(female = 1L, male = 2L), label = "Gender")
data$age <- age
data$raw_score <- raw
data$site <- sample(c("north", "south", "east"), n, TRUE)
data$visit <- sample(1:4, n, TRUE)
data$weight <- round(runif(n, 45, 110), 1)
write_sav(data, args[2])
csv <- data.frame(id = data$id, gender = c("female", "male")[sex], age = age, raw_score = raw,
                  site = data$site, visit = data$visit, weight = data$weight)
write.csv(csv, args[3], row.names = FALSE, quote = FALSE, fileEncoding = "UTF-8")
"""


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def write_and_flush(path, size):
    block = b"x" * (1 << 20)
    start = time.perf_counter()
    with open(path, "wb") as f:
        left = size
        while left > 0:
            f.write(block[:min(left, len(block))])
            left -= len(block)
        f.flush()
        os.fsync(f.fileno())
    return time.perf_counter() - start


def main():
    exe = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as folder:
        sav, csv = os.path.join(folder, "in.sav"), os.path.join(folder, "in.csv")
        subprocess.run(["Rscript", "-e", MAKE, str(rows), sav, csv], check=True)
        out = lambda ext: os.path.join(folder, "out." + ext)
        jobs = {
            "CSV -> CSV": [exe, csv, "--keep-columns", "-o", out("csv")],
            "CSV -> sav": [exe, csv, "--keep-columns", "-o", out("sav")],
            "sav -> sav": [exe, sav, "--keep-columns", "-o", out("sav")],
            "sav -> CSV": [exe, sav, "--keep-columns", "-o", out("csv")],
            "sav -> xlsx": [exe, sav, "--keep-columns", "-o", out("xlsx")],
            "CSV -> dta": [exe, csv, "--keep-columns", "-o", out("dta")],
            "sav -> dta": [exe, sav, "--keep-columns", "-o", out("dta")],
        }
        times = {}
        # CSV to CSV and the bound in turns, so that both meet the same moments of a busy machine.
        timed(jobs["CSV -> CSV"])
        size = os.path.getsize(out("csv"))
        pairs = [(timed(jobs["CSV -> CSV"]), write_and_flush(os.path.join(folder, "bound"), size)) for _ in range(runs)]
        times["CSV -> CSV"] = statistics.median(p[0] for p in pairs)
        for name, args in jobs.items():
            if name != "CSV -> CSV":
                times[name] = statistics.median(timed(args) for _ in range(min(runs, 3) if "xlsx" in name else runs))
        times["bound: write and flush"] = statistics.median(p[1] for p in pairs)
        times["bound: cat the input"] = statistics.median(
            timed(["sh", "-c", f"cat '{csv}' > /dev/null"]) for _ in range(runs))
        print(f"{rows:,} rows, {runs} runs, medians; CSV output {size / 1e6:.1f} MB")
        for name, t in times.items():
            print(f"  {name:<24} {t:8.3f} s")
        ratio = lambda a, b: times[a] / times[b]
        print("ratios (goal):")
        print(f"  CSV -> CSV / write and flush  {ratio('CSV -> CSV', 'bound: write and flush'):6.2f}  (1.5)")
        print(f"  CSV -> sav / CSV -> CSV       {ratio('CSV -> sav', 'CSV -> CSV'):6.2f}  (1.5)")
        print(f"  sav -> sav / CSV -> CSV       {ratio('sav -> sav', 'CSV -> CSV'):6.2f}  (1.5)")
        print(f"  sav -> xlsx / sav -> CSV      {ratio('sav -> xlsx', 'sav -> CSV'):6.2f}  (3)")
        print("beside them (no goal):")
        print(f"  CSV -> dta / CSV -> CSV       {ratio('CSV -> dta', 'CSV -> CSV'):6.2f}")
        print(f"  sav -> dta / CSV -> CSV       {ratio('sav -> dta', 'CSV -> CSV'):6.2f}")


main()
