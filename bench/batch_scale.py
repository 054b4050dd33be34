#!/usr/bin/env python3
"""quillon-batch at scale: wall time (median of several runs) and peak resident memory for
generated inputs of several sizes.

Usage: bench/batch_scale.py PATH_TO_QUILLON_BATCH [ROWS ...]   (default 10000 100000 1000000)
"""
import os
import random
import resource
import statistics
import subprocess
import sys
import tempfile
import time


def make_input(path, rows):
    rng = random.Random(7)
    genders = ["f", "m", "female", "male"]
    bands = ["16-34", "35-54", "55+"]
    with open(path, "w") as f:
        f.write("id,gender,age_band,raw_score,level,notes\n")
        for i in range(rows):
            f.write(f"P{i},{rng.choice(genders)},{rng.choice(bands)},{rng.randint(5, 25)},"
                    f"{rng.choice([95, 90])},seen {i}\n")


def run_once(exe, path, out):
    start = time.perf_counter()
    subprocess.run([exe, path, "-o", out], check=True)
    elapsed = time.perf_counter() - start
    return elapsed


def peak_rss_kb(exe, path, out):
    # A fresh interpreter per measurement, so that RUSAGE_CHILDREN holds this run alone.
    code = ("import resource,subprocess,sys;"
            "subprocess.run(sys.argv[1:],check=True);"
            "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)")
    res = subprocess.run([sys.executable, "-c", code, exe, path, "-o", out],
                         check=True, capture_output=True, text=True)
    return int(res.stdout.strip())


def main():
    exe = sys.argv[1]
    sizes = [int(a) for a in sys.argv[2:]] or [10000, 100000, 1000000]
    with tempfile.TemporaryDirectory() as tmp:
        for rows in sizes:
            path = os.path.join(tmp, f"in{rows}.csv")
            out = os.path.join(tmp, "out.csv")
            make_input(path, rows)
            runs = 5 if rows <= 100000 else 3
            times = [run_once(exe, path, out) for _ in range(runs)]
            rss = peak_rss_kb(exe, path, out)
            print(f"{rows:>9} rows: median {statistics.median(times):.3f} s over {runs} runs "
                  f"({', '.join(f'{t:.3f}' for t in times)}), peak RSS {rss} kB")


if __name__ == "__main__":
    main()
