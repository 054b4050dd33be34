#!/usr/bin/python3
"""quillon.score on a million cases held in pandas, and the R package's voks_score on the very
same cases in the same run: medians of five timed runs after one warm-up, the ratio, and the peak
memory quillon.score adds over its input and output frames. With --memory-only, one call in a
fresh process and its peak resident memory against the frames' own size (the goal: within
twice the input and output frames).

Usage (after scripts/build-python.sh and scripts/build-r.sh):
    python3 -m venv --system-site-packages /tmp/qv && /tmp/qv/bin/pip install --no-deps build/python/dist/quillon-*.whl
    R CMD INSTALL -l /tmp/qr build/r/long-double/quillon_*.tar.gz
    /tmp/qv/bin/python bench/python_score_bench.py [ROWS] [R_LIBRARY]
    /tmp/qv/bin/python bench/python_score_bench.py --memory-only 10000000
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time
import tracemalloc

import numpy as np
import pandas as pd

import quillon

memory_only = "--memory-only" in sys.argv
args = [a for a in sys.argv[1:] if a != "--memory-only"]
rows = int(args[0]) if args else 1_000_000
r_library = args[1] if len(args) > 1 else None
rng = np.random.default_rng(7)
cases = pd.DataFrame({
    "raw_score": rng.integers(5, 26, rows).astype(float),
    "gender": rng.choice(["f", "m", "female", "male"], rows),
    "age_band": rng.choice(["16-34", "35-54", "55+"], rows),
})

if memory_only:
    import resource

    def frame_bytes(frame):
        # Each distinct object once: a column of repeated texts holds a few strings, not millions.
        total = int(frame.memory_usage(deep=False).sum())
        for name in frame.columns:
            if frame[name].dtype == object:
                total += sum(sys.getsizeof(v) for v in set(frame[name].dropna().tolist()))
        return total

    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    out = quillon.score(cases, raw_score="raw_score", gender="gender", age_band="age_band")
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    frames = frame_bytes(cases) + frame_bytes(out)
    print(f"quillon.score on {rows:,} rows: input frame {frame_bytes(cases) / 2**20:.0f} MiB, output "
          f"frame {frame_bytes(out) / 2**20:.0f} MiB; peak resident memory {peak / 2**20:.0f} MiB "
          f"(before the call {before / 2**20:.0f} MiB), {peak / frames:.2f} times the two frames")
    sys.exit(0)


def run():
    return quillon.score(cases, raw_score="raw_score", gender="gender", age_band="age_band")


out = run()
times = []
for _ in range(5):
    start = time.perf_counter()
    out = run()
    times.append(time.perf_counter() - start)
python_median = statistics.median(times)
print(f"quillon.score on {rows:,} rows: median {python_median:.3f} s over 5 runs "
      f"({', '.join(f'{t:.3f}' for t in times)})")

del out
tracemalloc.start()
out = run()
current, peak = tracemalloc.get_traced_memory()
tracemalloc.stop()
output_bytes = int(out.memory_usage(deep=True).sum())
print(f"memory: output frame {output_bytes / 2**20:.1f} MiB; peak traced during the call "
      f"{peak / 2**20:.1f} MiB, {max(0, peak - output_bytes) / 2**20:.1f} MiB beyond the output")

if r_library:
    with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as f:
        cases.to_csv(f, index=False)
        path = f.name
    script = f"""
library(quillon, lib.loc = {r_library!r})
cases <- read.csv({path!r}, stringsAsFactors = FALSE)
run <- function() voks_score(cases$raw_score, cases$gender, age_band = cases$age_band)
invisible(run())
times <- replicate(5, system.time(run())[["elapsed"]])
cat(median(times), "\\n")
"""
    r_median = float(subprocess.run(["Rscript", "-e", script], capture_output=True, text=True,
                                    check=True).stdout.split()[-1])
    os.unlink(path)
    print(f"voks_score (R) on the same rows: median {r_median:.3f} s; R / Python = "
          f"{r_median / python_median:.2f}")
