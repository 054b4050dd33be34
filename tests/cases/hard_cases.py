"""The hard-case table (hard_cases.csv) for the front ends' tests: its rows, and its inputs as the
CSV a study file would hold (a "#" number as its text)."""
import csv
import os

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hard_cases.csv")
INPUTS = ["case", "gender", "age_band", "age", "level", "raw_score"]
# Every output column but the id (which is the case's name): the tool's order.
OUTPUTS = ["gender", "age_band", "raw_score", "score", "level", "count_below", "count_at", "cell_n", "pr",
           "pr_lower", "pr_upper", "error"]


def rows():
    with open(TABLE, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def write_inputs(path):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(INPUTS)
        for c in rows():
            w.writerow([c[k].removeprefix("#") for k in INPUTS])
