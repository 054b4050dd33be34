"""The installed quillon wheel against the project's independent references: the 40-digit
reference table, quillon-batch's own output for the German export, and the literal reports
written out in tests/core/fixtures/literal_reports.h.

Run by tests/python/run.sh, which installs the wheel into a fresh virtual environment and sets
QUILLON_SOURCE (the source tree) and QUILLON_BATCH (the built quillon-batch).
"""
import csv
import io
import math
import os
import re
import subprocess
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import quillon

SOURCE = os.environ["QUILLON_SOURCE"]
BATCH = os.environ["QUILLON_BATCH"]
REFERENCE = os.path.join(SOURCE, "tests", "reference", "interval_table.csv")
GERMAN = os.path.join(SOURCE, "tests", "batch", "fixtures", "german_export.csv")
LITERAL = os.path.join(SOURCE, "tests", "core", "fixtures", "literal_reports.h")


def test_the_module_is_the_installed_wheel_of_this_version():
    assert "site-packages" in quillon.__file__
    assert quillon.__version__ == open(os.path.join(SOURCE, "VERSION")).read().strip()


def test_table_equals_the_reference_table():
    ref = pd.read_csv(REFERENCE, dtype=str)
    tab = quillon.table()
    assert list(tab.columns) == ["gender", "age_band", "score", "level", "count_below", "count_at",
                                 "cell_n", "pr", "pr_lower", "pr_upper"]
    assert len(tab) == 252 and len(quillon.table(90)) == 126 and set(quillon.table(95)["level"]) == {95}
    merged = tab.merge(ref.astype({"score": int, "level": int}), on=["gender", "age_band", "score", "level"],
                       suffixes=("", "_ref"))
    assert len(merged) == 252
    for row in merged.itertuples():
        assert (row.count_below, row.count_at, row.cell_n) == (int(row.count_below_ref), int(row.count_at_ref),
                                                              int(row.cell_n_ref))
        assert f"{row.pr:.10f}" == row.pr_ref
        assert row.pr == float(row.pr_double), row  # the very double every build stores
        # The bounds are multiples of 2^-16 in percent: exact in a double, compared exactly.
        assert Decimal(row.pr_lower) == Decimal(row.lower) * 100
        assert Decimal(row.pr_upper) == Decimal(row.upper) * 100
    with pytest.raises(ValueError):
        quillon.table(80)


def test_score_on_the_german_export_equals_quillon_batch():
    out = subprocess.run([BATCH, GERMAN, "--encoding", "cp1252", "--map", "id=ID", "--map", "gender=Sex",
                          "--map", "age=Age", "--map", "raw_score=VOKS total", "--female", "w,Frau,weiblich,1",
                          "--male", "Mann,männlich,2", "--quiet"], capture_output=True, check=False)
    assert out.returncode == 1
    batch = list(csv.DictReader(io.StringIO(out.stdout.decode("utf-8"))))
    data = pd.read_csv(GERMAN, sep=";", encoding="cp1252", encoding_errors="replace", dtype=str,
                       keep_default_na=False)
    got = quillon.score(data, raw_score="VOKS total", gender="Sex", age="Age", id="ID",
                        female=["w", "Frau", "weiblich", "1"], male=["Mann", "männlich", "2"])
    assert len(got) == len(batch) == 200
    assert list(got.columns) == list(batch[0].keys())
    for row, b in zip(got.itertuples(), batch):
        if b["error"]:
            # Row 77 holds a byte cp1252 does not define: the batch tool refuses the bytes, which
            # pandas has already decoded; every other reason must be the batch tool's own.
            if "not valid cp1252" in b["error"]:
                continue
            assert row.error == b["error"]
            assert math.isnan(row.pr)
        else:
            assert row.error is None
            assert (row.gender, row.age_band, str(row.score), str(row.level)) == \
                (b["gender"], b["age_band"], b["score"], b["level"])
            assert (str(row.count_below), str(row.count_at), str(row.cell_n)) == \
                (b["count_below"], b["count_at"], b["cell_n"])
            assert [f"{v:.4f}" for v in (row.pr, row.pr_lower, row.pr_upper)] == \
                [b["pr"], b["pr_lower"], b["pr_upper"]]


def literal_reports():
    """The two literal reports of tests/core/fixtures/literal_reports.h, as lists of lines."""
    text = open(LITERAL, encoding="utf-8").read()
    reports = {}
    for name, body in re.findall(r"inline const std::vector<std::string> (\w+) = \{(.*?)\n\};", text, re.S):
        lines = []
        for line in body.splitlines():
            literal = re.match(r'\s*(?:std::string\((\d+), \'(.)\'\)|"(.*)")\s*(?:\+\s*"(.*)")?,?\s*$', line)
            if not literal:
                continue
            if literal.group(1):
                lines.append(literal.group(2) * int(literal.group(1)) + (literal.group(4) or ""))
            else:
                lines.append(literal.group(3).replace('\\"', '"').replace("\\\\", "\\"))
        reports[name] = lines
    return reports


def test_report_equals_the_literal_reports():
    reports = literal_reports()
    first = reports["kFirstReportFemale1634Score12"]
    assert len(first) > 30
    got = quillon.report(12, "female", "16-34", summary=True, notes=["first visit", "second line"])
    assert got == "".join(line + "\r\n" for line in first)
    # The same case by its age in years, and with a decimal comma in the score.
    assert quillon.report("12,9", "f", age=20.5, summary=True, notes="first visit\nsecond line") == got
    # The later report's own lines, after the separator, are a first report of that case.
    later = reports["kLaterReportMale55Score25"]
    separator = later.index("=" * 103)
    assert quillon.report(25, "male", "55+") == "".join(line + "\r\n" for line in later[separator + 1:])


@pytest.mark.parametrize("values, message", [
    (dict(raw_score=[12, 13, 14], gender=["f", "m"], age_band="16-34"), "`gender` has length 2"),
    (dict(raw_score=[12, 13], gender=[], age_band="16-34"), "`gender` has length 0"),
    (dict(raw_score=12, gender="f", age_band="1", band_16_34=1, band_55=1), "given for both"),
])
def test_lengths_and_codes_that_cannot_work_are_value_errors(values, message):
    with pytest.raises(ValueError, match=message):
        quillon.score(**values)


@pytest.mark.parametrize("values, error", [
    (dict(raw_score=[object()], gender="f", age_band="16-34"), TypeError),
    (dict(raw_score=[True], gender="f", age_band="16-34"), TypeError),
    (dict(raw_score=np.zeros((2, 2)), gender="f", age_band="16-34"), ValueError),
    (dict(raw_score=[12], gender=[b"f"], age_band="16-34"), TypeError),
])
def test_wrong_types_are_clear_exceptions(values, error):
    with pytest.raises(error):
        quillon.score(**values)


def test_rows_carry_the_batch_tools_reasons():
    got = quillon.score([None, np.nan, pd.NA, "", "NA", 4, 30.5, "abc", 12, 12, 12, -99],
                        ["f"] * 8 + ["x", "f", "f", "f"],
                        age=[30] * 9 + [999, 15, 30], na=[-99])
    assert list(got["error"]) == [
        "raw_score is missing", "raw_score is missing", "raw_score is missing", "raw_score is missing",
        "raw_score is missing", "raw_score: 4 is outside the range 5 to 25",
        "raw_score: 30.5 is outside the range 5 to 25",
        'raw_score: "abc" is not a number (digits with at most one decimal point or comma and a leading minus)',
        'gender: "x" is not one of female, male, f, m', "age: 999 is not a plausible age in years",
        "age: 15 is under 16, younger than the norms' samples", "raw_score is missing"]
    assert got["pr"].isna().all()


def test_numbers_are_truncated_as_numbers_and_frames_keep_their_order():
    got = quillon.score(pd.Series([(0.7 + 0.1) * 30, 4.9999999999999991, 25.0]), "m", age_band="55+")
    assert list(got["score"].astype(object).where(got["score"].notna(), None)) == [23, None, 25]
    frame = pd.DataFrame({"Sex": ["w", "m"], "Age": [40, 70], "VOKS": [12, 13], "key": ["b", "a"]})
    scored = quillon.score(frame, raw_score="VOKS", gender="Sex", age="Age", id="key", female="w")
    assert list(scored["id"]) == ["b", "a"] and list(scored["age_band"]) == ["35-54", "55+"]
    with pytest.raises(KeyError, match="no column 'Sexx'"):
        quillon.score(frame, raw_score="VOKS", gender="Sexx", age="Age")


# The private entry point checks its lengths itself: a column shorter than the rows it is asked
# to score is an exception, never a read past its end.
@pytest.mark.parametrize("call, message", [
    (lambda codes: quillon._core.score_cases(1000000, np.array([12., 13.]), None, None, None, None,
                                             codes, pd.NA), "`raw_score` has length 2"),
    (lambda codes: quillon._core.score_cases(3, np.array([12., 13., 14.]), np.array(["f", "m"], dtype=object),
                                             None, None, None, codes, pd.NA), "`gender` has length 2"),
    (lambda codes: quillon._core.report(np.array([], dtype=object), None, None, None, None, False, [],
                                        codes, pd.NA), "`raw_score` must be one value"),
])
def test_private_calls_with_wrong_lengths_raise(call, message):
    with pytest.raises(ValueError, match=message):
        call(quillon._codes())


def test_the_result_shares_no_memory_with_the_input():
    frame = pd.DataFrame({"r": [12.0, 13.0], "g": ["f", "x"], "a": ["16-34", "16-34"], "k": [7, 8]})
    got = quillon.score(frame, raw_score="r", gender="g", age_band="a", id="k")
    got.loc[:, ["raw_score", "id", "gender"]] = [[0.0, 0, "m"], [0.0, 0, "m"]]
    assert list(frame["r"]) == [12.0, 13.0] and list(frame["k"]) == [7, 8]
    assert list(frame["g"]) == ["f", "x"]


def test_an_empty_frame_gives_an_empty_result():
    empty = pd.DataFrame({"r": pd.Series([], dtype=float), "g": pd.Series([], dtype=object),
                          "a": pd.Series([], dtype=object)})
    got = quillon.score(empty, raw_score="r", gender="g", age_band="a")
    assert len(got) == 0 and list(got.columns) == list(quillon._core.SCORED_FIELDS)


# Ctrl-C during a long call: the child scores ten million rows; once it has spent 0.3 s
# of CPU time inside the call (of about 2 s), it is sent SIGINT. It must raise KeyboardInterrupt within one
# second of CPU time (a measure that other load on the machine does not stretch) and then work
# as before.
CHILD = r"""
import sys, time, numpy as np, pandas as pd, quillon
n = 10_000_000
raw = np.full(n, 12.0)
genders = np.full(n, "f", dtype=object)
bands = np.full(n, "16-34", dtype=object)
codes = quillon._codes()
print("ready", flush=True)
try:
    quillon._core.score_cases(n, raw, genders, bands, None, None, codes, pd.NA)
    print("finished", flush=True)
except KeyboardInterrupt:
    print("interrupted", time.process_time(), flush=True)
print("after", quillon.score(12, "f", "16-34")["pr"][0], flush=True)
"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def test_ctrl_c_stops_a_long_call_promptly_and_leaves_the_interpreter_usable():
    import signal
    import sys
    child = subprocess.Popen([sys.executable, "-c", CHILD], stdout=subprocess.PIPE, text=True)
    try:
        assert child.stdout.readline().strip() == "ready"
        start = cpu_seconds(child.pid)
        while cpu_seconds(child.pid) < start + 0.3 and child.poll() is None:
            pass
        sent_at = cpu_seconds(child.pid)
        child.send_signal(signal.SIGINT)
        words = child.stdout.readline().split()
        assert words[0] == "interrupted", words
        # process_time() counts from the child's start, as /proc does.
        assert float(words[1]) - sent_at < 1.0
        after = child.stdout.readline().split()
        assert after[0] == "after" and abs(float(after[1]) - 49.3889) < 5e-5
        assert child.wait(timeout=600) == 0
    finally:
        child.kill()


def test_results_land_on_their_own_rows_of_a_filtered_frame():
    # The reference table's ranks by cell and score, keyed as the rows below need them.
    ref = {}
    with open(REFERENCE) as f:
        for row in csv.DictReader(f):
            if row["level"] == "95":
                ref[(row["gender"], row["age_band"], int(row["score"]))] = float(row["pr"])
    d = pd.DataFrame({"pid": [f"P{i}" for i in range(40)],
                      "VOKS": [5 + i % 21 for i in range(40)],
                      "Sex": ["f" if i % 3 else "m" for i in range(40)],
                      "Band": [("16-34", "35-54", "55+")[i % 3] for i in range(40)]})
    d2 = d[d["VOKS"] % 2 == 0].copy()  # a non-contiguous index
    d2["pr"] = quillon.score(d2, raw_score="VOKS", gender="Sex", age_band="Band")["pr"]
    for _, row in d2.iterrows():
        gender = "female" if row["Sex"] == "f" else "male"
        assert abs(row["pr"] - ref[(gender, row["Band"], row["VOKS"])]) < 5e-11, row["pid"]
    scored = quillon.score(d2, raw_score="VOKS", gender="Sex", age_band="Band")
    assert len(pd.concat([d2, scored], axis=1)) == len(d2)
    # A Series keeps its index too; lists and arrays get a fresh one.
    series = quillon.score(d2["VOKS"], d2["Sex"], d2["Band"])
    assert list(series.index) == list(d2.index)
    assert list(quillon.score([12, 13], "f", "16-34").index) == [0, 1]


@pytest.mark.parametrize("codes, gender, expected", [
    (dict(female="weiblich,w"), ["w", "weiblich"], ["female", "female"]),
    (dict(female=["weiblich,w"]), ["w"], ["w"]),  # a list is taken as given: one odd code
])
def test_a_text_of_codes_is_split_as_the_batch_tool_splits_it(codes, gender, expected):
    got = quillon.score([12] * len(gender), gender, "16-34", **codes)
    assert list(got["gender"]) == expected


@pytest.mark.parametrize("call", [
    lambda: quillon.score(12, "f", "16-34", level=80),
    lambda: quillon.report(12, "f", "16-34", level=80),
    lambda: quillon.table(80),
])
def test_a_wrong_level_raises_before_any_row_is_read(call):
    with pytest.raises(ValueError, match="level must be 95"):
        call()


@pytest.mark.parametrize("codes,message", [
    ({"female": "w,"}, "`female`: an empty code"),
    ({"band_16_34": "1", "band_55": [3, 1]},
     'the code "1" is given for both `band_16_34` and `band_55`'),
    ({"male": 2, "na": {"gender": "2"}}, 'the code "2" is given for both `male` and `na["gender"]`'),
    ({"na": {"sex": 9}}, '`na["sex"]`: "sex" is no field; missing codes of their own are for gender'),
])
def test_code_problems_name_the_arguments(codes, message):
    """The batch tool's refusals, worded by score()'s own argument names."""
    with pytest.raises(ValueError, match=re.escape(message)):
        quillon.score(12, "f", "16-34", **codes)


def test_missing_codes_of_single_fields_as_the_batch_tool_takes_them():
    got = quillon.score([9, 9, 99], [9, 1, 1], "16-34", female=1,
                        na={"gender": [9], "raw_score": [99]})
    assert list(got["error"]) == ["gender is missing", None, "raw_score is missing"]
    assert got["score"][1] == 9  # 9 is a valid raw score: the gender's code alone
    with pytest.raises(ValueError, match="given for both"):
        quillon.score(12, 1, "16-34", female=1, na={"gender": [1]})


# The hard cases every front end must answer alike (tests/cases/hard_cases_test.py says how the
# table reads): the same echo, reason and numbers as quillon-batch. A raw score given as a
# number stays one here; it is compared in its shortest form.
HARD_CASES = os.path.join(SOURCE, "tests", "cases", "hard_cases.csv")


def test_every_hard_case_as_quillon_batch_answers_it():
    with open(HARD_CASES, newline="", encoding="utf-8") as f:
        table = list(csv.DictReader(f))

    def values(field):
        return [float(c[field][1:]) if c[field].startswith("#") else c[field] for c in table]

    levels = [95 if c["level"] == "" else v for c, v in zip(table, values("level"))]
    got = quillon.score(raw_score=values("raw_score"), gender=values("gender"),
                        age_band=values("age_band"), age=values("age"), level=levels,
                        id=[c["case"] for c in table], female="w,Frau", male="Mann,2",
                        band_16_34="1", band_35_54="2", band_55="3", na="999,-99")

    def shown(v):
        if v is None or (isinstance(v, float) and math.isnan(v)) or v is pd.NA:
            return ""
        if isinstance(v, float):
            return repr(v).removesuffix(".0")
        return str(v)

    def percent(v):
        return "" if math.isnan(v) else f"{v:.4f}"

    for row, c in zip(got.itertuples(index=False), table):
        assert [shown(row.id), shown(row.gender), shown(row.age_band), shown(row.raw_score), shown(row.score),
                shown(row.level), shown(row.count_below), shown(row.count_at), shown(row.cell_n),
                percent(row.pr), percent(row.pr_lower), percent(row.pr_upper), shown(row.error)] == \
            [c["case"]] + [c["out_" + k] for k in ("gender", "age_band", "raw_score", "score", "level",
                                                   "count_below", "count_at", "cell_n", "pr", "pr_lower",
                                                   "pr_upper", "error")], c["case"]


def test_case_sheet_gives_the_checked_in_sheets_byte_for_byte(tmp_path):
    import datetime
    when = datetime.datetime(2026, 12, 30, 23, 50)
    cases = [("female-35-54-17-95-notes.pdf", "female", "35-54", 17, 95, False,
              ["Seen at the clinic; Müller, follow-up in 3 months", "Nächster Termin: März"]),
             ("male-16-34-12-90.pdf", "male", "16-34", 12, 90, False, None),
             ("male-55-25-95-summary.pdf", "male", "55+", 25, 95, True, None)]
    for name, gender, band, raw, level, summary, notes in cases:
        expected = open(os.path.join(SOURCE, "tests", "sheet", "expected", name), "rb").read()
        got = quillon.case_sheet(raw, gender, band, level, summary, notes, computed_at=when, paper="a4")
        assert got == expected, name
    target = tmp_path / "sheet.pdf"
    assert quillon.case_sheet(12, "male", "16-34", 90, computed_at=when, paper="a4", file=target) is None
    assert target.read_bytes() == open(os.path.join(SOURCE, "tests", "sheet", "expected", "male-16-34-12-90.pdf"), "rb").read()
    with pytest.raises(ValueError, match="gender"):
        quillon.case_sheet(12, "x", "16-34")
    with pytest.raises(ValueError, match="paper"):
        quillon.case_sheet(12, "male", "16-34", paper="a5")
