"""The hard cases (hard_cases.csv) through quillon-batch: every front end must give each case the
same echo, reason and numbers. The table's expectations are literals, the percentile ranks the
independent reference table's (tests/reference/interval_table.csv) to four decimals; the same
table is run through the Python module (tests/python), the R package (r/tests) and the page
(tests/web).

A "#" before a value means a number: the Python and R drivers pass it as one, where a CSV can
only hold its text. An empty level is the default, 95. The study's codes, in each front end's
words: female "w,Frau", male "Mann,2", age bands "1", "2", "3", missing "999,-99".

Run by ctest with QUILLON_BATCH (the tool) set.
"""
import csv
import io
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
BATCH = os.environ["QUILLON_BATCH"]
OPTIONS = ["--map", "id=case", "--female", "w,Frau", "--male", "Mann,2", "--band-16-34", "1",
           "--band-35-54", "2", "--band-55", "3", "--na", "999,-99"]
OUTPUTS = ["gender", "age_band", "raw_score", "score", "level", "pr", "error"]


def cases():
    with open(os.path.join(HERE, "hard_cases.csv"), newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def test_every_hard_case_through_quillon_batch(tmp_path):
    table = cases()
    source = tmp_path / "cases.csv"
    with open(source, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["case", "gender", "age_band", "age", "level", "raw_score"])
        for c in table:
            w.writerow([c[k].removeprefix("#") for k in ["case", "gender", "age_band", "age", "level", "raw_score"]])
    r = subprocess.run([BATCH, str(source), *OPTIONS, "-q"], capture_output=True, timeout=120)
    assert r.returncode == 1, r.stderr
    got = list(csv.DictReader(io.StringIO(r.stdout.decode("utf-8"))))
    assert [g["id"] for g in got] == [c["case"] for c in table]
    for g, c in zip(got, table):
        assert [g[k] for k in OUTPUTS] == [c["out_" + k] for k in OUTPUTS], c["case"]
