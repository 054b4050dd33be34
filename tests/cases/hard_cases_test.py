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

from hard_cases import OUTPUTS, rows, write_inputs

BATCH = os.environ["QUILLON_BATCH"]
OPTIONS = ["--map", "id=case", "--female", "w,Frau", "--male", "Mann,2", "--band-16-34", "1",
           "--band-35-54", "2", "--band-55", "3", "--na", "999,-99"]


def test_every_hard_case_through_quillon_batch(tmp_path):
    table = rows()
    source = tmp_path / "cases.csv"
    write_inputs(source)
    r = subprocess.run([BATCH, str(source), *OPTIONS, "-q"], capture_output=True, timeout=120)
    assert r.returncode == 1, r.stderr
    got = list(csv.DictReader(io.StringIO(r.stdout.decode("utf-8"))))
    assert [g["id"] for g in got] == [c["case"] for c in table]
    for g, c in zip(got, table):
        assert [g[k] for k in OUTPUTS] == [c["out_" + k] for k in OUTPUTS], c["case"]
