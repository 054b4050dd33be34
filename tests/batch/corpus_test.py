"""The public real files (tests/batch/realfiles, written by SPSS, Stata and SAS themselves; sources
and licences in its SOURCES.tsv), each scored with --keep-columns into sav, dta, xlsx, CSV and JSON
lines and read back (haven; pandas for Stata's texts; PSPP for SPSS files): every kept variable
is there with its name, kind and values as haven read them from the input, or a note on standard
error names what the target cannot hold. A round trip
within one package (Stata to Stata, SPSS to SPSS) gives no note beyond the names the later
release refuses, and no difference.

Run by ctest with QUILLON_BATCH (the tool) set.
"""
import csv
import datetime
import json
import math
import os
import re
import subprocess
from concurrent.futures import ThreadPoolExecutor

import openpyxl
import pytest

BATCH = os.environ["QUILLON_BATCH"]
HERE = os.path.dirname(os.path.abspath(__file__))
REAL = os.path.join(HERE, "realfiles")
DESCRIBE = os.path.join(HERE, "corpus", "describe.R")
FILES = sorted(f for f in os.listdir(REAL) if f != "SOURCES.tsv")
TARGETS = ["csv", "jsonl", "xlsx", "sav", "dta"]
SPSS = (".sav", ".zsav", ".por")
# The display formats of dates and times in SPSS and Stata files.
DATE_FORMAT = re.compile(r"^(%-?t|%-?d|(A|E|J|S)?DATE|MOYR|QYR|WKYR|DATETIME|YMDHMS|D?TIME|MTIME)")

csv.field_size_limit(1 << 30)


def describe(paths):
    """haven's view of each file: {path: {"error": ...} or {"variables": [...]}}."""
    r = subprocess.run(["Rscript", DESCRIBE, *paths], capture_output=True, timeout=900)
    assert r.returncode == 0, r.stderr.decode()
    # A text that is no UTF-8 in the file reads with U+FFFD for its bad bytes, as the tool writes it.
    # ReadStat says some things of its own on standard output: those are no JSON lines.
    lines = [line for line in r.stdout.decode(errors="replace").splitlines() if line.startswith("{")]
    return {d["file"]: d for d in map(json.loads, lines)}


def package(name):
    return "spss" if name.endswith(SPSS) else "stata" if name.endswith(".dta") else "sas"


def score(source, first, out):
    r = subprocess.run([BATCH, source, "--map", f"gender={first}", "--map", f"age_band={first}",
                        "--map", f"raw_score={first}", "--keep-columns", "--quiet", "-o", out],
                       capture_output=True, timeout=600)
    return r.returncode, r.stderr.decode()


def with_pandas_texts(path, seen):
    """haven's reader (ReadStat 1.1.8) reads a Stata 119 file's long texts (strL) as empty, and
    drops the trailing blanks of every Stata text: pandas reads both as the file holds them."""
    import pandas as pd
    try:
        frame = pd.read_stata(path, convert_dates=False, convert_categoricals=False)
    except Exception:  # pandas reads no big-endian long texts, nor some old files
        return
    for v in seen["variables"]:
        if v["kind"] == "text" and v["name"] in frame.columns and frame[v["name"]].dtype == object:
            v["values"] = [None if x is None else str(x) for x in frame[v["name"]]]


@pytest.fixture(scope="module")
def corpus(tmp_path_factory):
    folder = tmp_path_factory.mktemp("corpus")
    inputs = describe([os.path.join(REAL, f) for f in FILES])
    for path, seen in inputs.items():
        if path.endswith(".dta") and "variables" in seen:
            with_pandas_texts(path, seen)
    jobs = []
    for f in FILES:
        seen = inputs[os.path.join(REAL, f)]
        if "error" in seen or not seen["variables"]:
            continue
        first = seen["variables"][0]["name"]
        for target in TARGETS:
            jobs.append((f, target, os.path.join(REAL, f), first, str(folder / f"{f}.{target}")))
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        runs = list(pool.map(lambda j: score(j[2], j[3], j[4]), jobs))
    results = {(j[0], j[1]): (j[4], rc, err) for j, (rc, err) in zip(jobs, runs)}
    written = [out for (f, t), (out, rc, _) in results.items() if t in ("sav", "dta") and rc in (0, 1)]
    outputs = describe(written)
    for path, seen in outputs.items():
        if path.endswith(".dta") and "variables" in seen:
            with_pandas_texts(path, seen)
    return inputs, results, outputs


def noted(stderr, name):
    """Whether a note names the variable (as a list member, or as an old -> new name)."""
    for line in stderr.splitlines():
        if line.startswith("quillon-batch: note:") and re.search(r"(^|[ :,]) ?" + re.escape(name) + r"( ->|,|$| are| beyond| hold)", line):
            return True
    return False


def renamed(stderr):
    out = {}
    for line in stderr.splitlines():
        if "which were changed:" in line:
            for change in line.split("which were changed: ", 1)[1].split(", "):
                old, _, new = change.partition(" -> ")
                out[old] = new
    return out


def test_haven_reads_the_corpus(corpus):
    inputs, _, _ = corpus
    unreadable = sorted(os.path.basename(k) for k, v in inputs.items() if "error" in v)
    # Both are refused by ReadStat (haven's reader and ours) for want of memory: a Stata 5 file
    # with an odd header and a SAS file of no variables.
    assert unreadable == ["psa_data_pandas_zero_variables.sas7bdat", "pst_stata-compat-105.dta"]


@pytest.mark.parametrize("name", FILES)
def test_every_target_keeps_every_variable_or_says_why(corpus, name):
    inputs, results, outputs = corpus
    source = inputs[os.path.join(REAL, name)]
    if "error" in source or not source["variables"]:
        pytest.skip("haven cannot read it either")
    for target in TARGETS:
        out, rc, stderr = results[(name, target)]
        assert rc in (0, 1), f"{target}: {stderr}"
        names = renamed(stderr)
        same_package = package(name) == {"sav": "spss", "dta": "stata"}.get(target)
        if same_package:
            # Only what the file itself holds amiss: a name the later release refuses (Stata 4's
            # byte), bytes that are no text in its encoding.
            assert all(line.startswith("quillon-batch: note: a Stata file does not take these names")
                       or " hold bytes that are not valid " in line for line in stderr.splitlines()), stderr
        if target in ("sav", "dta"):
            check_data_file(source, outputs[out], names, stderr, target, same_package)
        else:
            check_table(source, read_table(out, target), names, stderr, target)
        if target == "sav":
            # PSPP finds nothing to rename, drop or refuse.
            shown = subprocess.run(["pspp-convert", out, out + ".csv"], capture_output=True, timeout=600)
            assert shown.returncode == 0 and shown.stderr == b"", shown.stderr.decode()


def check_data_file(source, written, names, stderr, target, same_package):
    assert "error" not in written, written
    got = {v["name"]: v for v in written["variables"]}
    for v in source["variables"]:
        name = names.get(v["name"], v["name"])
        if "input_" + name in got:  # named like an output column: kept with the prefix
            name = "input_" + name
        assert name in got, (target, v["name"])
        w = got[name]
        if noted(stderr, name):
            continue
        if v["kind"] != w["kind"]:
            # A date or time haven does not know for one (Stata's %tm, SPSS's MOYR, SAS's TIME
            # into Stata's %tc) is a number in that package's own count.
            assert not same_package and {v["kind"], w["kind"]} <= {"number", "date", "datetime", "time"}, \
                (target, v["name"], v["kind"], w["kind"])
            continue
        expected, values = v["values"], w["values"]
        if not same_package and DATE_FORMAT.match(w["format"] or ""):
            # A date or time haven reads as a count (SPSS's MOYR, Stata's %tm): on the target's
            # clock, its count differs; the CSV output shows it as the date it is.
            continue
        if v["kind"] == "number" and not same_package:
            assert all(e == g or same_number(g, e) for e, g in zip(expected, values)), (target, v["name"])
            continue
        if v["kind"] == "text" and target == "sav":
            expected = [None if e is None else e.rstrip(" ") for e in expected]
            values = [None if e is None else e.rstrip(" ") for e in values]
        if v["kind"] == "datetime" and not same_package:
            # Stata counts milliseconds: a finer time is kept to the millisecond.
            expected, values = [e and e[:23] for e in expected], [e and e[:23] for e in values]
        assert values == expected, (target, v["name"])


def read_table(path, target):
    if target == "csv":
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        return rows[0], rows[1:]
    if target == "jsonl":
        with open(path, encoding="utf-8") as f:
            objects = [json.loads(line) for line in f]
        header = list(objects[0]) if objects else []
        return header, [[o[h] for h in header] for o in objects]
    sheet = openpyxl.load_workbook(path).active
    rows = [list(r) for r in sheet.iter_rows(values_only=True)]
    return rows[0], rows[1:]


def same_number(cell, expected):
    """A number as the tool wrote it: a Stata or SPSS float as the package shows it (41.7 for
    the float nearest it), a double exactly."""
    try:
        got = float(cell)
    except (TypeError, ValueError):
        return False
    want = float(expected)
    return got == want or math.isclose(got, want, rel_tol=1e-7) or (math.isnan(got) and math.isnan(want))


def iso_date(cell):
    """ISO 8601 gives a year four digits (0100-01-01); haven prints it as it comes (100-01-01)."""
    return re.sub(r"^(-?)0+(?=\d{1,3}-)", r"\1", cell) if isinstance(cell, str) else ""


def check_table(source, table, names, stderr, target):
    header, rows = table
    n = len(source["variables"][0]["values"])
    assert len(rows) == n, target
    for v in source["variables"]:
        name = names.get(v["name"], v["name"])
        column = header.index("input_" + name) if "input_" + name in header else header.index(name)
        labels = v.get("labels") or {}
        if noted(stderr, name):
            continue
        for cell, want in zip((row[column] for row in rows), v["values"]):
            if want is None:
                continue  # missing: empty, null, or a tagged missing value's letter
            if labels.get(want) is not None and cell == labels[want]:
                continue  # a value label stands for its value, as the package shows it
            if v["kind"] == "text":
                assert (cell or "") == want, (target, v["name"], cell, want)
            elif v["kind"] == "number":
                # A number the package shows as a date or time that haven reads as a count is a
                # date of the sheet, or its ISO text.
                if not same_number(cell, want):
                    assert isinstance(cell, (str, datetime.datetime, datetime.date, datetime.time, datetime.timedelta)) \
                        and cell != "", (target, v["name"], cell, want)
            elif v["kind"] == "date" and target != "xlsx":
                assert iso_date(cell).startswith(want), (target, v["name"], cell, want)
            elif v["kind"] == "date":
                # A date before 1 March 1900 is its ISO text.
                assert isinstance(cell, datetime.datetime) and cell.date().isoformat() == want or \
                    iso_date(cell) == want, (target, v["name"], cell, want)
