"""quillon-batch on the files of statistics packages and spreadsheets, as the researcher runs it:
SPSS, Stata and SAS files in, each equal to the CSV route of the same cases; value labels and
user-missing values; damaged files refused with nothing written; the xlsx read back by openpyxl,
the sav and dta read back by haven.

The fixtures and their CSV exports are made by tests/batch/fixtures/stat/make_stat_files.sh.
Run by ctest with QUILLON_BATCH (the tool) and QUILLON_STAT_FIXTURES (that folder) set.
"""
import csv
import io
import os
import re
import shutil
import subprocess

import openpyxl
import pytest

BATCH = os.environ["QUILLON_BATCH"]
FIXTURES = os.environ["QUILLON_STAT_FIXTURES"]

SPSS_MAP = ["--map", "id=pid", "--map", "gender=geschl", "--map", "age_band=altersgr",
            "--map", "age=alter", "--map", "raw_score=voks", "--map", "notes=notiz"]
STATA_MAP = ["--map", "gender=sex", "--map", "raw_score=voks"]
SAS_MAP = ["--map", "gender=sex", "--map", "age_band=agegrp", "--map", "raw_score=raw"]


def run(*args, stdin=None):
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as given:
        return subprocess.run([BATCH, *args], stdin=given, capture_output=True, timeout=600)


def fixture(name):
    return os.path.join(FIXTURES, name)


def read(path):
    with open(path, "rb") as f:
        return f.read()


# (data file, its CSV export, options for both, options for the CSV route alone). The SPSS
# files declare 999 ("keine Angabe") missing themselves; their CSV export needs --na for it.
ROUTES = [
    ("study.sav", "study.csv", SPSS_MAP + ["--female", "weiblich", "--male", "männlich"],
     ["--na", "keine Angabe"]),
    ("study.zsav", "study.csv", SPSS_MAP + ["--female", "weiblich", "--male", "männlich"],
     ["--na", "keine Angabe"]),
    ("study.por", "por.csv", SPSS_MAP + ["--female", "weiblich", "--male", "maennlich"],
     ["--na", "keine Angabe"]),
    ("stata.dta", "stata.csv", STATA_MAP, []),
    ("sas.xpt", "sas.csv", SAS_MAP, []),
    ("sas.sas7bdat", "sas.csv", SAS_MAP, []),
]


@pytest.mark.parametrize("data,export,options,csv_only", ROUTES, ids=[r[0] for r in ROUTES])
def test_each_format_scores_as_its_csv_export(tmp_path, data, export, options, csv_only):
    common = options + ["--keep-columns", "--summary"]
    stat = run(fixture(data), *common, "-o", str(tmp_path / "stat.csv"),
               "--report", str(tmp_path / "stat.txt"))
    route = run(fixture(export), *common, *csv_only, "-o", str(tmp_path / "csv.csv"),
                "--report", str(tmp_path / "csv.txt"))
    assert stat.returncode == route.returncode == 1, stat.stderr
    # The one difference the two routes may show: a number read as a number is quoted in a
    # reason as a number (4), a text as a text ("4").
    expected = read(tmp_path / "csv.csv").replace(
        b'"raw_score: ""4"" is outside', b"raw_score: 4 is outside").replace(b'25"\n', b"25\n")
    assert read(tmp_path / "stat.csv") == expected
    assert read(tmp_path / "stat.txt") == read(tmp_path / "csv.txt").replace(
        b'raw_score: "4"', b"raw_score: 4")
    assert stat.stderr.replace(data.encode(), b"F") == route.stderr.replace(export.encode(), b"F")


def test_the_format_is_known_by_content_not_by_name(tmp_path):
    nameless = tmp_path / "cases"
    shutil.copy(fixture("stata.dta"), nameless)
    by_name = run(fixture("stata.dta"), *STATA_MAP)
    assert run(str(nameless), *STATA_MAP).stdout == by_name.stdout
    assert run("-", *STATA_MAP, stdin=fixture("stata.dta")).stdout == by_name.stdout
    asked = run(str(nameless), "--input-format", "dta", *STATA_MAP)
    assert asked.stdout == by_name.stdout
    # From a pipe, named or not, the file is taken whole first.
    piped = subprocess.run(f"cat {fixture('stata.dta')} | {BATCH} - {' '.join(STATA_MAP)}",
                           shell=True, capture_output=True)
    assert piped.stdout == by_name.stdout, piped.stderr


def rows_of(completed):
    return list(csv.DictReader(io.StringIO(completed.stdout.decode())))


def test_value_labels_count_as_codes_and_user_missing_is_missing():
    # Without the German words, the labels are what the reason quotes.
    plain = rows_of(run(fixture("study.sav"), *SPSS_MAP))
    assert plain[0]["error"] == 'gender: "weiblich" is not one of female, male, f, m'
    # The codes behind the labels still count.
    by_code = rows_of(run(fixture("study.sav"), *SPSS_MAP, "--female", "1", "--male", "2"))
    assert [r["gender"] for r in by_code[:4]] == ["female", "male", "female", "male"]
    assert by_code[0]["pr"] == "49.3889"  # female 16-34, score 12: the reference table's value
    # A label that is no gender and a code without a label are refused by what the file shows.
    assert by_code[6]["error"] == 'gender: "divers" is not one of female, male, f, m, 1, 2'
    assert by_code[9]["error"] == 'gender: "4" is not one of female, male, f, m, 1, 2'
    # 999 is declared missing in the file and labelled "keine Angabe".
    assert by_code[5]["raw_score"] == "keine Angabe"
    assert by_code[5]["error"] == "raw_score is missing"
    # English labels need no options at all; --na applies to numbers from a file too.
    stata = rows_of(run(fixture("stata.dta"), *STATA_MAP, "--na", "41.7"))
    assert stata[0]["gender"] == "female" and stata[0]["pr"] == "4.8167"
    assert stata[3]["error"] == "age is missing"
    # A float age is the age the package shows: 34.99 is 34 years, so 16-34.
    assert stata[1]["age_band"] == "16-34"


def test_a_field_not_found_lists_the_variables_with_their_labels():
    r = run(fixture("study.sav"), "--map", "gender=sex")
    assert r.returncode == 2
    assert r.stderr.decode() == (
        "quillon-batch: " + fixture("study.sav") + ': the variable "sex" named by --map '
        'gender=sex is not in the file. Its variables: pid "Probandennummer", geschl "Geschlecht", '
        'altersgr "Altersgruppe", alter "Alter in Jahren", voks "VOKS-Rohwert", notiz.\n')


# (file, what is done to it): cut to a share of its length or by some bytes, or its first bytes
# zeroed (a portable file's first 464 are a banner and a character table that readers skip).
DAMAGED = [
    ("study.sav", 0.75), ("study.sav", -1), ("study.sav", "zero 64"),
    ("study.zsav", 0.75), ("study.zsav", -1),
    ("study.por", 0.75), ("study.por", "zero 520"),
    ("stata.dta", 0.75), ("stata.dta", -1), ("stata.dta", "zero 64"),
    ("sas.xpt", 0.75), ("sas.xpt", -1), ("sas.xpt", "zero 64"),
    ("sas.sas7bdat", 0.75), ("sas.sas7bdat", -1), ("sas.sas7bdat", "zero 64"),
]
FORMAT_OF = {"sav": "sav", "zsav": "zsav", "por": "por", "dta": "dta", "xpt": "xpt",
             "sas7bdat": "sas7bdat"}


@pytest.mark.parametrize("name,cut", DAMAGED, ids=[f"{n}-{c}" for n, c in DAMAGED])
def test_a_damaged_file_fails_and_writes_nothing(tmp_path, name, cut):
    data = read(fixture(name))
    if isinstance(cut, str):
        zeroed = int(cut.split()[1])
        damaged = b"\x00" * zeroed + data[zeroed:]
    else:
        damaged = data[: int(len(data) * cut) if cut > 0 else len(data) + cut]
    ext = name.rsplit(".", 1)[1]
    path = tmp_path / ("damaged." + ext)
    path.write_bytes(damaged)
    out, report = tmp_path / "scored.xlsx", tmp_path / "reports.txt"
    out.write_bytes(b"earlier output")
    maps = SPSS_MAP if name.startswith("study") else STATA_MAP if ext == "dta" else SAS_MAP
    r = run(str(path), "--input-format", FORMAT_OF[ext], *maps, "--format", "xlsx", "-o", str(out),
            "--report", str(report))
    assert r.returncode == 2, r.stderr
    message = r.stderr.decode()
    assert message.startswith(f"quillon-batch: {path}: ") and message.count("\n") == 1
    assert "cannot be read as" in message or "cut short" in message
    assert read(out) == b"earlier output" and not report.exists()
    assert sorted(os.listdir(tmp_path)) == sorted([path.name, out.name])


def csv_route(tmp_path, *extra):
    """The scored study, by the CSV route: the rows every other output must hold."""
    r = run(fixture("study.csv"), *SPSS_MAP, "--female", "weiblich", "--male", "männlich",
            "--na", "keine Angabe", *extra)
    return list(csv.reader(io.StringIO(r.stdout.decode())))


def test_the_workbook_holds_numbers_as_numbers(tmp_path):
    out = tmp_path / "scored.xlsx"
    r = run(fixture("study.sav"), *SPSS_MAP, "--female", "weiblich", "--male", "männlich",
            "--format", "xlsx", "-o", str(out))
    assert r.returncode == 1, r.stderr
    expected = csv_route(tmp_path)
    sheet = openpyxl.load_workbook(out).worksheets[0]
    assert len(openpyxl.load_workbook(out).worksheets) == 1
    assert sheet.freeze_panes == "A2"
    rows = list(sheet.iter_rows(values_only=True))
    assert list(rows[0]) == expected[0]
    assert all(sheet.cell(1, c).font.b for c in range(1, len(expected[0]) + 1))
    numeric = {"score", "level", "count_below", "count_at", "cell_n", "pr", "pr_lower", "pr_upper"}
    assert len(rows) == len(expected)
    for got, want in zip(rows[1:], expected[1:]):
        for name, cell, text in zip(expected[0], got, want):
            if text == "":
                assert cell is None
            elif name in numeric or (name == "raw_score" and re.fullmatch(r"[0-9.]+", text)):
                # a raw score the file held as a number is echoed as one
                assert isinstance(cell, (int, float)) and not isinstance(cell, bool)
                assert cell == float(text.replace('raw_score: "4"', "raw_score: 4")), name
            else:
                assert cell == text.replace('raw_score: "4"', "raw_score: 4"), name
    # The columns are wide enough to read: the reason column most of all.
    widths = {c: sheet.column_dimensions[openpyxl.utils.get_column_letter(i + 1)].width
              for i, c in enumerate(expected[0])}
    assert widths["error"] >= 50 and all(widths[c] >= len(c) for c in expected[0])
    assert sheet.cell(2, expected[0].index("pr") + 1).number_format == "0.0000"


def test_a_workbook_of_many_rows_reads_back_whole(tmp_path):
    # Enough rows that the sheet is deflated in many pieces and its size written in after them:
    # every member's checksum holds, and the sheet reads back as the CSV output of the same rows.
    source = tmp_path / "many.csv"
    source.write_text("id,gender,age_band,raw_score,note\n" + "".join(
        f"P{i},{'fm'[i % 2]},{('16-34', '35-54', '55+')[i % 3]},{5 + i % 21},note {i} & <{i}> \n"
        for i in range(20000)))
    out = tmp_path / "many.xlsx"
    assert run(str(source), "--keep-columns", "-o", str(out)).returncode == 0
    import zipfile
    with zipfile.ZipFile(out) as archive:
        assert archive.testzip() is None
    expected = list(csv.reader(io.StringIO(run(str(source), "--keep-columns").stdout.decode())))
    sheet = openpyxl.load_workbook(out, read_only=True).active
    last = openpyxl.utils.get_column_letter(len(expected[0]))
    assert sheet.calculate_dimension() == f"A1:{last}{len(expected)}"
    rows = list(sheet.iter_rows(values_only=True))
    assert len(rows) == len(expected) == 20001
    for got, want in zip(rows, expected):
        assert [float(t) if isinstance(g, (int, float)) else t for g, t in zip(got, want)] == \
            [g if g is not None else "" for g in got][:len(want)]


def haven_read(path):
    """The file as haven reads it: a CSV of its values, then a line per column with its
    variable label and its value labels."""
    script = r"""
library(haven)
args <- commandArgs(TRUE)
x <- if (grepl("dta$", args[1])) read_dta(args[1]) else read_sav(args[1])
write.csv(as.data.frame(lapply(x, function(v) as.character(zap_labels(v))), check.names = FALSE), stdout(),
          row.names = FALSE, na = "")
for (n in names(x)) {
  labels <- attr(x[[n]], "labels")
  cat("#", n, "|", attr(x[[n]], "label"), "|",
      if (is.null(labels)) "" else paste(labels, names(labels), sep = "=", collapse = ";"), "\n")
}
"""
    r = subprocess.run(["Rscript", "-e", script, str(path)], capture_output=True, timeout=300)
    assert r.returncode == 0, r.stderr
    text = r.stdout.decode()
    data = [line for line in text.splitlines() if not line.startswith("# ")]
    meta = {}
    for line in text.splitlines():
        if line.startswith("# "):
            name, label, labels = (part.strip() for part in line[2:].split("|"))
            meta[name] = (label, labels)
    return list(csv.reader(io.StringIO("\n".join(data)))), meta


@pytest.mark.parametrize("form", ["sav", "dta"])
def test_spss_and_stata_output_keeps_values_and_labels(tmp_path, form):
    out = tmp_path / ("scored." + form)
    r = run(fixture("study.sav"), *SPSS_MAP, "--female", "weiblich", "--male", "männlich",
            "--keep-columns", "--format", form, "-o", str(out))
    assert r.returncode == 1, r.stderr
    rows, meta = haven_read(out)
    expected = csv_route(tmp_path, "--keep-columns")
    assert rows[0] == expected[0]
    codes = {"gender": {"female": "1", "male": "2"}, "age_band": {"16-34": "1", "35-54": "2", "55+": "3"}}
    kept = rows[0].index("id")  # the kept variables, as they were, are kept_variables_test's
    for got, want in zip(rows[1:], expected[1:]):
        for name, value, text in list(zip(expected[0], got, want))[kept:]:
            text = text.replace('raw_score: "4"', "raw_score: 4")
            if name in codes:  # labelled codes; an echo that is neither is missing
                assert value == codes[name].get(text, ""), name
            elif name in ("score", "level", "count_below", "count_at", "cell_n", "pr", "pr_lower",
                          "pr_upper", "alter") and text:
                assert float(value) == float(text), name
            else:
                assert value == text, name
    assert len(rows) == len(expected)
    assert meta["gender"] == ("Gender", "1=female;2=male")
    assert meta["age_band"] == ("Age band of the norms (years)", "1=16-34;2=35-54;3=55+")
    assert meta["pr"][0] == "Percentile rank (%)"
    assert meta["geschl"][0] == "Geschlecht"  # a kept variable keeps its label


def test_the_norm_table_as_a_data_file(tmp_path):
    out = tmp_path / "norms.sav"
    assert run("--table", "--level", "90", "--format", "sav", "-o", str(out)).returncode == 0
    rows, meta = haven_read(out)
    assert rows[0] == ["gender", "age_band", "score", "level", "count_below", "count_at",
                       "cell_n", "pr", "pr_lower", "pr_upper"]
    assert len(rows) == 1 + 126
    assert meta["gender"][1] == "1=female;2=male"


@pytest.mark.parametrize("form", ["sav", "dta"])
def test_a_long_text_survives_a_data_file(tmp_path, form):
    # 3,000 bytes: beyond Stata's str2045, so a strL there; a very long string in SPSS.
    source = tmp_path / "long.csv"
    source.write_text("gender,age_band,raw_score,notes\nf,16-34,12," + "x" * 2999 + "y\nm,55+,20,short\n")
    out = tmp_path / ("long." + form)
    assert run(str(source), "--keep-columns", "--format", form, "-o", str(out)).returncode == 0
    rows, _ = haven_read(out)
    notes = rows[0].index("notes")
    assert [r[notes] for r in rows[1:]] == ["x" * 2999 + "y", "short"]
    assert [r[rows[0].index("pr")] for r in rows[1:]] == ["49.3889", "96.7626"]


@pytest.mark.parametrize("form", ["sav", "dta"])
def test_column_names_neither_package_takes_are_made_valid_and_kept_as_labels(tmp_path, form):
    source = tmp_path / "names.csv"
    source.write_text("gender,age_band,raw_score,Größe,,,in,1st,str10,a b\nf,16-34,12,170,,x,1,2,3,4\n",
                      encoding="utf-8")
    out = tmp_path / ("names." + form)
    r = run(str(source), "--keep-columns", "--format", form, "-o", str(out))
    assert r.returncode == 0, r.stderr
    rows, meta = haven_read(out)
    # Größe is a name both take, in and str10 names SPSS takes; the second empty name is _2
    # before it is made valid, which Stata takes.
    kept = {"sav": ["Größe", "v", "v_2", "in", "v1st", "str10", "a_b"],
            "dta": ["Größe", "v", "_2", "in_v", "v1st", "v_str10", "a_b"]}[form]
    assert rows[0][:10] == ["input_gender", "input_age_band", "input_raw_score", *kept]
    changed = [(old, new) for old, new in zip(["Größe", "", "", "in", "1st", "str10", "a b"], kept) if old != new]
    assert [meta[new][0] for _, new in changed if new not in ("v", "v_2", "_2")] == \
        [old for old, new in changed if new not in ("v", "v_2", "_2")]
    assert rows[1][3] == "170" and rows[1][rows[0].index("pr")] == "49.3889"


# The output's format from -o's extension, and an extension that --format contradicts.
@pytest.mark.parametrize("name,magic", [
    ("scored.csv", b"id,gender"), ("scored.tsv", b"id\tgender"), ("scored.jsonl", b'{"id":'),
    ("scored.XLSX", b"PK"), ("scored.sav", b"$FL2"), ("scored.dta", b"<stata_dta>"),
    ("scored.txt", b"id,gender"),
])
def test_the_format_follows_the_output_extension(tmp_path, name, magic):
    out = tmp_path / name
    r = run(fixture("stata.csv"), *STATA_MAP, "-o", str(out))
    assert r.returncode == 1, r.stderr
    assert read(out).startswith(magic)


def test_an_extension_that_format_contradicts_is_a_usage_error(tmp_path):
    out = tmp_path / "scored.xlsx"
    out.write_bytes(b"earlier")
    r = run(fixture("stata.csv"), *STATA_MAP, "-o", str(out), "--format", "csv")
    assert r.returncode == 2
    assert r.stderr.decode() == (f"quillon-batch: -o {out} names a .xlsx file by its extension, but "
                                 "--format csv was given; leave one out, or make them agree\n")
    assert read(out) == b"earlier"
    assert run(fixture("stata.csv"), *STATA_MAP, "-o", "-", "--format", "csv").returncode == 1


# Kept names that would clash come out unique, the same in every format; a literal _xHHHH_ text
# is escaped in the workbook, where readers decode such sequences.
def test_kept_names_are_unique_alike_in_every_format_and_xlsx_texts_escaped(tmp_path):
    source = tmp_path / "clash.csv"
    source.write_text("pr,input_pr,X,x,gender,age_band,raw_score,note\n"
                      "1,2,3,4,f,16-34,12,_x0041_\n")
    names = ["input_pr", "input_pr_2", "X", "x_2", "input_gender", "input_age_band",
             "input_raw_score", "note", "id", "gender", "age_band", "raw_score", "score", "level",
             "count_below", "count_at", "cell_n", "pr", "pr_lower", "pr_upper", "error"]
    # Stata tells case: X and x are two variables there.
    stata_names = [n if n != "x_2" else "x" for n in names]
    csv_out = run(str(source), "--keep-columns").stdout.decode().splitlines()
    assert csv_out[0].split(",") == names
    for form in ("xlsx", "sav", "dta"):
        out = tmp_path / ("clash." + form)
        assert run(str(source), "--keep-columns", "-o", str(out)).returncode == 0
        if form == "xlsx":
            sheet = openpyxl.load_workbook(out).active
            assert [c.value for c in sheet[1]] == names
            # openpyxl hands inline texts over undecoded; a reader that decodes _xHHHH_ (as
            # the format asks) shows the text as written.
            held = sheet.cell(2, names.index("note") + 1).value
            assert held == "_x005F_x0041_"
            decoded = re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), held)
            assert decoded == "_x0041_"
        else:
            rows, _ = haven_read(out)
            assert rows[0] == (stata_names if form == "dta" else names), form


# Numbers kept exactly: a double read from a file is written as the same double in every form.
EXACT = [1e-13, 1 / 3, 0.1 + 0.2, float(2 ** 53 + 1), -0.0, 1e308]  # 0.1 + 0.2: 17 digits


def same_doubles(got, want, signed_zero=True):
    """Equal values; the zero's sign too, where the format holds it (an SPSS file's compression
    writes a whole number as a one-byte code, and a workbook's readers take -0 for 0)."""
    import math
    return len(got) == len(want) and all(
        g == w and (not signed_zero or math.copysign(1, g) == math.copysign(1, w))
        for g, w in zip(got, want))


def r_doubles(path, column):
    """The column as haven reads it back, each double printed in full."""
    script = r"""
library(haven)
args <- commandArgs(TRUE)
x <- if (grepl("dta$", args[1])) read_dta(args[1]) else read_sav(args[1])
cat(sprintf("%.17g", as.numeric(x[[args[2]]])), sep = "\n")
"""
    r = subprocess.run(["Rscript", "-e", script, str(path), column], capture_output=True, timeout=300)
    assert r.returncode == 0, r.stderr
    return [float(v) for v in r.stdout.decode().split()]


def exact_sav(path, values):
    """An uncompressed SPSS file written from the format's layout, so that every double is stored
    as it stands: gender 1, age band 1, raw score 12, and x."""
    import struct
    data = bytearray(b"$FL2" + b"@(#) SPSS DATA FILE quillon test".ljust(60))
    data += struct.pack("<iiiiid", 2, 4, 0, 0, len(values), 100.0)
    data += b"16 Dec 26" + b"12:00:00" + b" " * 64 + b"\0\0\0"
    f17_17 = (5 << 16) | (17 << 8) | 0
    for name in ("gender", "age_band", "raw", "x"):
        data += struct.pack("<iiiiii", 2, 0, 0, 0, f17_17, f17_17) + name.encode().ljust(8)
    data += struct.pack("<ii", 999, 0)
    for x in values:
        data += struct.pack("<4d", 1, 1, 12, x)
    path.write_bytes(bytes(data))
    return path


CODES = ["--female", "1", "--band-16-34", "1", "--map", "raw_score=raw"]


def test_kept_numbers_keep_every_digit_in_every_form(tmp_path):
    import pandas as pd
    source = exact_sav(tmp_path / "source.sav", EXACT)
    for form in ("csv", "jsonl", "xlsx", "sav", "dta"):
        out = tmp_path / ("exact." + form)
        r = run(str(source), *CODES, "--keep-columns", "-o", str(out))
        if form == "dta":
            # Stata's largest double is 8.988e307: 1e308 is refused, never written as missing.
            assert r.returncode == 2 and b"beyond the largest number a Stata file holds" in r.stderr, r.stderr
            assert not out.exists()
            within = exact_sav(tmp_path / "within.sav", EXACT[:-1])
            r = run(str(within), *CODES, "--keep-columns", "-o", str(out))
            assert r.returncode == 0, r.stderr
            got = list(pd.read_stata(out)["x"])
            assert same_doubles(got, EXACT[:-1]), got
            continue
        assert r.returncode == 0, r.stderr
        if form == "csv":
            rows = list(csv.DictReader(io.StringIO(read(out).decode())))
            got = [float(row["x"]) for row in rows]
        elif form == "jsonl":
            import json
            got = [float(json.loads(line)["x"]) for line in read(out).decode().splitlines()]
        elif form == "xlsx":
            sheet = openpyxl.load_workbook(out).active
            column = [c.value for c in sheet[1]].index("x") + 1
            got = [sheet.cell(row, column).value for row in range(2, 2 + len(EXACT))]
        else:
            got = r_doubles(out, "x")
        assert same_doubles(got, EXACT, signed_zero=form in ("csv", "jsonl")), (form, got)


# Missing codes of single fields: 9 is "no answer" for the gender and a valid raw score.
@pytest.mark.parametrize("na,row,error", [
    (["--na", "9"], "1,1,9", "raw_score is missing"),  # a code for every field takes the 9 too
    (["--na", "gender=9"], "1,1,9", ""),
    (["--na", "gender=9"], "9,1,9", "gender is missing"),
    (["--na", "gender=9", "--na", "raw_score=99,98"], "1,1,98", "raw_score is missing"),
    (["--na", "age_band=7", "--na", "999"], "1,7,12", "age_band is missing"),
    (["--na", "age_band=7"], "1,1,7", ""),  # 7: a valid raw score
])
def test_missing_codes_of_one_field_leave_the_others_alone(tmp_path, na, row, error):
    source = tmp_path / "coded.csv"
    source.write_text("gender,age_band,raw_score\n" + row + "\n")
    r = run(str(source), "--female", "1", "--male", "2", "--band-16-34", "1", *na, "-q")
    assert r.returncode == (1 if error else 0), r.stderr
    assert next(csv.DictReader(io.StringIO(r.stdout.decode())))["error"] == error
