#!/usr/bin/env python3
"""quillon-batch on a statistics file at scale: 1,000,000 cases from an SPSS .sav scored into an
Excel workbook, against the CSV route of the same cases, in one run: wall time (median of three
runs) and peak resident memory for each route, and the crossed routes (.sav to CSV, CSV to
.xlsx) that tell the reading from the writing.

The .sav is written by haven (Rscript), with value labels on gender and age band and 999
declared user-missing in the raw score; the CSV is the same cases with the labels as text.

Usage: bench/stat_files_scale.py PATH_TO_QUILLON_BATCH [ROWS]   (default 1000000)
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
band <- sample(1:3, n, TRUE)
raw <- sample(c(5:25, 999), n, TRUE)
data <- data.frame(id = sprintf("P%07d", seq_len(n)))
data$geschl <- labelled(sex, c(weiblich = 1L, "männlich" = 2L), label = "Geschlecht")
data$altersgr <- labelled(band, c("16-34" = 1L, "35-54" = 2L, "55+" = 3L))
data$voks <- labelled_spss(as.numeric(raw), c("keine Angabe" = 999), na_values = 999)
write_sav(data, args[2])
csv <- data.frame(id = data$id, geschl = c("weiblich", "männlich")[sex],
                  altersgr = c("16-34", "35-54", "55+")[band],
                  voks = ifelse(raw == 999, "keine Angabe", raw))
write.csv(csv, args[3], row.names = FALSE, quote = FALSE, fileEncoding = "UTF-8")
"""

OPTIONS = ["--map", "gender=geschl", "--map", "age_band=altersgr", "--map", "raw_score=voks",
           "--female", "weiblich", "--male", "männlich", "--na", "keine Angabe", "--quiet"]


def measure(exe, source, out, form):
    """Median wall time of three runs, and the peak RSS of a fourth in a fresh interpreter."""
    command = [exe, source, *OPTIONS, "--format", form, "-o", out]
    times = []
    for _ in range(3):
        start = time.perf_counter()
        subprocess.run(command, check=False)
        times.append(time.perf_counter() - start)
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:]);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    rss = subprocess.run([sys.executable, "-c", code, *command], capture_output=True, text=True)
    return statistics.median(times), times, int(rss.stdout.strip()), os.path.getsize(out)


def main():
    exe = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    with tempfile.TemporaryDirectory() as tmp:
        sav, csv = os.path.join(tmp, "study.sav"), os.path.join(tmp, "study.csv")
        subprocess.run(["Rscript", "-e", MAKE, str(rows), sav, csv], check=True)
        print(f"{rows:,} cases: study.sav {os.path.getsize(sav):,} bytes, study.csv "
              f"{os.path.getsize(csv):,} bytes")
        results = {}
        for source, form in [(sav, "xlsx"), (csv, "csv"), (sav, "csv"), (csv, "xlsx")]:
            name = f"{os.path.basename(source)} -> {form}"
            median, times, rss, size = measure(exe, source, os.path.join(tmp, "out." + form), form)
            results[name] = median
            print(f"{name:>20}: median {median:.3f} s ({', '.join(f'{t:.3f}' for t in times)}), "
                  f"peak RSS {rss:,} kB, output {size:,} bytes")
        print(f"ratio .sav->.xlsx / .csv->.csv: "
              f"{results['study.sav -> xlsx'] / results['study.csv -> csv']:.2f}")


if __name__ == "__main__":
    main()
