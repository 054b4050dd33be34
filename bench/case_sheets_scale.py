#!/usr/bin/env python3
"""quillon-batch --case-sheets at scale: wall time (median of several runs, the sheets' share
beside the same run without them), peak resident memory and the PDF's size, for generated
studies of several sizes. Time per sheet and memory should stay flat with the number of rows.

Usage: bench/case_sheets_scale.py PATH_TO_QUILLON_BATCH [ROWS ...]   (default 1000 10000 30000)
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 5


def make_input(path, rows):
    rng = random.Random(7)
    with open(path, "w", encoding="utf-8") as f:
        f.write("id,gender,age_band,raw_score,level,notes\n")
        for i in range(rows):
            note = rng.choice(["", "first visit", "Nachkontrolle in drei Monaten; Müller"])
            f.write(f"P{i},{rng.choice(['f', 'm'])},{rng.choice(['16-34', '35-54', '55+'])},"
                    f"{rng.randint(5, 25)},{rng.choice([95, 90])},{note}\n")


def timed(args):
    start = time.perf_counter()
    subprocess.run(args, check=True, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_rss_kb(args):
    # A fresh interpreter per measurement, so that RUSAGE_CHILDREN holds this run alone.
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],check=True,stderr=subprocess.DEVNULL);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    return int(subprocess.run([sys.executable, "-c", code, *args], check=True, capture_output=True,
                              text=True).stdout)


def main():
    exe = sys.argv[1]
    sizes = [int(a) for a in sys.argv[2:]] or [1000, 10000, 30000]
    env = dict(os.environ, SOURCE_DATE_EPOCH="1798674600")
    os.environ.update(env)
    print(f"{'rows':>8} {'without s':>10} {'with s':>8} {'ms/sheet':>9} {'peak MB':>8} {'PDF MB':>7}")
    with tempfile.TemporaryDirectory() as folder:
        for rows in sizes:
            study, out, pdf = (os.path.join(folder, n) for n in ("study.csv", "out.csv", "sheets.pdf"))
            make_input(study, rows)
            plain = statistics.median(timed([exe, study, "-o", out]) for _ in range(RUNS))
            args = [exe, study, "-o", out, "--case-sheets", pdf]
            sheets = statistics.median(timed(args) for _ in range(RUNS))
            peak = peak_rss_kb(args) / 1024
            size = os.path.getsize(pdf) / 1e6
            print(f"{rows:>8} {plain:>10.3f} {sheets:>8.3f} {(sheets - plain) / rows * 1000:>9.3f} "
                  f"{peak:>8.1f} {size:>7.1f}")


main()
