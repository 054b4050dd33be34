#!/usr/bin/env python3
"""The instructions quillon-batch spends on a case, counted by callgrind: unlike a time, a count
does not move with the load of a shared machine, so that two builds compare in a single run
each. The same cases as bench/formats_bench.py (it makes them), every thread counted; the
count per case includes the run's fixed costs (starting, the dictionary, the first results).

Usage: bench/row_instructions.py PATH_TO_QUILLON_BATCH [ROWS]   (default 100000)
"""
import os
import re
import subprocess
import sys
import tempfile

# The cases formats_bench.py makes, from its own R script.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "formats_bench.py")) as f:
    MAKE = re.search(r'MAKE = r"""(.*?)"""', f.read(), re.S).group(1)


def instructions(args, folder):
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + args, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    raise RuntimeError("callgrind wrote no totals")


def main():
    exe = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    with tempfile.TemporaryDirectory(dir=os.environ.get("TMPDIR")) as folder:
        sav, csv = os.path.join(folder, "in.sav"), os.path.join(folder, "in.csv")
        subprocess.run(["Rscript", "-e", MAKE, str(rows), sav, csv], check=True)
        out = lambda ext: os.path.join(folder, "out." + ext)
        jobs = [("CSV -> CSV", csv, "csv"), ("CSV -> sav", csv, "sav"), ("sav -> sav", sav, "sav"),
                ("sav -> CSV", sav, "csv"), ("sav -> xlsx", sav, "xlsx"), ("sav -> dta", sav, "dta")]
        print(f"{rows:,} rows: instructions a row (callgrind, every thread)")
        for name, source, ext in jobs:
            n = instructions([exe, source, "--keep-columns", "-o", out(ext)], folder)
            print(f"  {name:<12} {n / rows:10,.0f}")


main()
