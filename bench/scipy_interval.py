#!/usr/bin/python3
"""The interval search as a researcher would script it: the same 15-step bisection over the
equal-weight Beta mixture, the terms evaluated by scipy's vectorised float64 betainc. Times it on
the worst and the typical built-in case, runs Quillon's benchmark on the same cases in the same
run, and prints medians and ratios.

Usage: bench/scipy_interval.py build/release/bench/quillon_bench [repetitions]
Needs Debian's python3-scipy (scripts/install-deps.sh bench).
"""
import json
import statistics
import subprocess
import sys
import timeit

import numpy as np
from scipy.special import betainc

CASES = {  # name: (N, count below, count at), as in bench/interval_bench.cpp
    "Worst": (2085, 0, 771),     # Male 55 and above, raw score 5
    "Typical": (1391, 641, 92),  # Female 16-34, raw score 12
}


def interval(n, below, at, level=95.0):
    c = below + np.arange(at + 1, dtype=np.float64)
    a, b = c + 0.5, (n - c) + 0.5
    bounds = []
    for p in (((100 - level) / 2) / 100, ((100 - level) / 2 + level) / 100):
        low, high = 0.0, 1.0
        for _ in range(15):
            mid = (low + high) / 2
            if betainc(a, b, mid).mean() <= p:
                low = mid
            else:
                high = mid
        bounds.append((low + high) / 2)
    return bounds


def main():
    bench = sys.argv[1]
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    scipy_ms = {}
    for name, case in CASES.items():
        timer = timeit.Timer(lambda: interval(*case))
        number, _ = timer.autorange()
        runs = [t / number * 1e3 for t in timer.repeat(repeat=reps, number=number)]
        scipy_ms[name] = statistics.median(runs)
        lo, hi = interval(*case)
        print(f"scipy   {name:8s} {scipy_ms[name]:9.3f} ms  bounds {lo * 100:.4f}% {hi * 100:.4f}%")
    out = subprocess.run(
        [bench, "--benchmark_filter=BM_EstimatePRInterval_(Worst|Typical)$",
         f"--benchmark_repetitions={reps}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"], check=True, capture_output=True, text=True).stdout
    quillon_ms = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = b["run_name"].rsplit("_", 1)[1]
            scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0}[b["time_unit"]]
            quillon_ms[name] = b["real_time"] * scale
    for name in CASES:
        q = quillon_ms[name]
        print(f"quillon {name:8s} {q:9.3f} ms  ratio to scipy {q / scipy_ms[name]:.3f}")


if __name__ == "__main__":
    main()
