"""What the statistics packages themselves wrote comes back whole: Stata's long texts of every
format, old Stata files known by their bytes, and dates and times that keep their meaning in every
target. Small files are made at test time by pandas and haven; real files written by Stata, SPSS
and SAS are in tests/batch/realfiles (sources and licences in its SOURCES.tsv).

Run by ctest with QUILLON_BATCH (the tool) set.
"""
import datetime
import io
import json
import os
import struct
import subprocess

import openpyxl
import pandas as pd
import pytest

BATCH = os.environ["QUILLON_BATCH"]
REAL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "realfiles")
TARGETS = ["csv", "jsonl", "xlsx", "sav", "dta"]


def batch(*args):
    return subprocess.run([BATCH, *map(str, args)], capture_output=True, timeout=300)


def rscript(script, *args):
    r = subprocess.run(["Rscript", "-e", script, *map(str, args)], capture_output=True, timeout=300)
    assert r.returncode == 0, r.stderr.decode()
    return r.stdout.decode()


def score_kept(source, out, first_variable):
    """Every row refused (the gender is the first variable), every variable kept."""
    r = batch(source, "--map", f"gender={first_variable}", "--map", f"age_band={first_variable}",
              "--map", f"raw_score={first_variable}", "--keep-columns", "--quiet", "-o", out)
    assert r.returncode in (0, 1), r.stderr.decode()
    return r


# Each output read back as text columns, by pandas (and openpyxl for a sheet).
def read_back(path):
    if path.endswith(".csv"):
        return pd.read_csv(path, dtype=str, keep_default_na=False)
    if path.endswith(".jsonl"):
        with open(path, encoding="utf-8") as f:
            return pd.DataFrame([json.loads(line) for line in f])
    if path.endswith(".xlsx"):
        sheet = openpyxl.load_workbook(path).active
        rows = list(sheet.iter_rows(values_only=True))
        return pd.DataFrame(rows[1:], columns=rows[0])
    if path.endswith(".sav"):
        return pspp_text(path)
    return pd.read_stata(path, convert_categoricals=False)


# ---- Stata's long texts (strL)

@pytest.mark.parametrize("version", [117, 118, 119])
@pytest.mark.parametrize("target", TARGETS)
def test_stata_long_texts_come_back_in_every_target(tmp_path, version, target):
    memo = ["a long text " * 200, "", "zwei Wörter", "x" * 3000]
    source = tmp_path / "m.dta"
    pd.DataFrame({"id": [1.0, 2.0, 3.0, 4.0], "memo": memo}).to_stata(
        source, version=version, convert_strl=["memo"], write_index=False)
    out = str(tmp_path / f"out.{target}")
    r = score_kept(source, out, "id")
    got = [v if v is not None else "" for v in read_back(out)["memo"]]
    if target == "sav":
        # SPSS pads its texts with blanks: those that end a text cannot be told apart, and a
        # note says so.
        assert got == [m.rstrip(" ") for m in memo]
        assert r.stderr.decode() == ("quillon-batch: note: an SPSS file pads every text with blanks: "
                                     "the blanks that end texts of memo are not kept\n")
    else:
        assert got == memo


@pytest.mark.parametrize("name", ["pst_stata12_119.dta", "pst_stata14_119.dta", "pst_stata16_119.dta",
                                  "pst_stata12_117.dta", "pst_stata12_be_117.dta"])
def test_real_stata_long_texts_read_as_pandas_reads_them(tmp_path, name):
    source = os.path.join(REAL, name)
    expected = pd.read_stata(source, convert_dates=False, convert_categoricals=False)
    out = str(tmp_path / "out.csv")
    score_kept(source, out, expected.columns[0])
    got = pd.read_csv(out, dtype=str, keep_default_na=False)
    texts = [c for c in expected.columns if expected[c].dtype == object]
    assert texts
    for column in texts:
        assert list(got[column]) == list(expected[column].fillna("")), column


# ---- Formats known by their bytes

@pytest.mark.parametrize("fourth", [0x00, 0x01, 0x08, 0x1C])
def test_old_stata_files_from_any_machine_are_known_by_their_bytes(tmp_path, fourth):
    """Stata on Sun and Mac left the header's fourth byte unset."""
    data = bytearray(open(os.path.join(REAL, "pst_stata-compat-be-114.dta"), "rb").read())
    data[3] = fourth
    nameless = tmp_path / "cases"
    nameless.write_bytes(bytes(data))
    asked = score_kept_stdout(nameless, "--input-format", "dta")
    assert score_kept_stdout(nameless) == asked
    assert asked.count(b"\n") > 2


def score_kept_stdout(source, *more):
    r = batch(source, "--map", "gender=index", "--map", "age_band=index", "--map", "raw_score=index",
              "--keep-columns", "--quiet", *more)
    assert r.returncode in (0, 1), r.stderr.decode()
    return r.stdout


# ---- Dates and times

MAKE_STATA = r"""
library(haven)
d <- data.frame(id = c(1, 2))
d$slash <- structure(as.Date(c("2020-03-15", "1900-01-01")), format.stata = "%tdDD/NN/CCYY")
d$iso <- structure(as.Date(c("2025-03-12", NA)), format.stata = "%tdCCYY-NN-DD")
d$clock <- structure(as.POSIXct(c("2024-01-02 03:04:05.250", "1960-01-01 00:00:00"), tz = "UTC"),
                     format.stata = "%tcHH:MM:SS")
d$month <- structure(c(722, -1), format.stata = "%tm")
d$quarter <- structure(c(241, 0), format.stata = "%tq")
d$year <- structure(c(2020, 1999), format.stata = "%ty")
write_dta(d, commandArgs(TRUE)[1], version = 14)
"""

MAKE_SPSS = r"""
library(haven)
d <- data.frame(id = c(1, 2))
d$day <- structure(as.Date(c("2025-03-12", "1880-05-06")), format.spss = "DATE11")
d$stamp <- structure(as.POSIXct(c("2024-01-02 03:04:05", "2000-02-29 23:59:59"), tz = "UTC"),
                     format.spss = "DATETIME20")
d$span <- structure(hms::hms(c(11045, 97200)), format.spss = "TIME8")
d$month <- structure(as.Date(c("2020-03-01", "1999-12-01")), format.spss = "MOYR8")
write_sav(d, commandArgs(TRUE)[1])
"""

# The ISO text every target that has no dates of its own shows, whichever package wrote it.
STATA_ISO = {
    "slash": ["2020-03-15", "1900-01-01"],
    "iso": ["2025-03-12", ""],
    "clock": ["2024-01-02 03:04:05.25", "1960-01-01 00:00:00"],
    "month": ["2020-03", "1959-12"],
    "quarter": ["2020-04-01", "1960-01-01"],
}
SPSS_ISO = {
    "day": ["2025-03-12", "1880-05-06"],
    "stamp": ["2024-01-02 03:04:05", "2000-02-29 23:59:59"],
    "span": ["03:04:05", "27:00:00"],
    "month": ["2020-03-01", "1999-12-01"],
}


@pytest.fixture(scope="module")
def dated(tmp_path_factory):
    folder = tmp_path_factory.mktemp("dated")
    stata, spss = folder / "dates.dta", folder / "dates.sav"
    rscript(MAKE_STATA, stata)
    rscript(MAKE_SPSS, spss)
    return {"stata": (stata, STATA_ISO), "spss": (spss, SPSS_ISO)}


@pytest.mark.parametrize("package", ["stata", "spss"])
@pytest.mark.parametrize("target", ["csv", "jsonl"])
def test_kept_dates_are_iso_text_whatever_the_package(tmp_path, dated, package, target):
    source, iso = dated[package]
    out = str(tmp_path / f"out.{target}")
    score_kept(source, out, "id")
    got = read_back(out)
    for column, expected in iso.items():
        assert [v if v is not None else "" for v in got[column]] == expected, column
    if package == "stata":  # a year is its number
        assert [str(v) for v in got["year"]] == ["2020", "1999"]


@pytest.mark.parametrize("package", ["stata", "spss"])
def test_a_sheet_shows_dates_as_dates_and_early_ones_as_their_text(tmp_path, dated, package):
    source, iso = dated[package]
    out = str(tmp_path / "out.xlsx")
    score_kept(source, out, "id")
    sheet = openpyxl.load_workbook(out).active
    header = [c.value for c in sheet[1]]
    for column, expected in iso.items():
        cells = [sheet.cell(row=r, column=header.index(column) + 1) for r in (2, 3)]
        for cell, text in zip(cells, expected):
            if not text:
                assert cell.value is None
            elif column == "span":  # a duration, [h]:mm:ss
                assert cell.is_date and cell.value == datetime.timedelta(seconds=[11045, 97200][cells.index(cell)])
            elif text < "1900-03-01":
                # Before 1 March 1900 a sheet has no date: the text, not a number under a date
                # style.
                assert cell.value == text and cell.data_type == "s", (column, cell.value)
            else:
                assert cell.is_date, (column, cell.value)
                shown = cell.value.isoformat(sep=" ") if isinstance(cell.value, datetime.datetime) else str(cell.value)
                assert shown.startswith(text[:10]), (column, shown)


STATA_IN_SPSS = {"slash": "DATE11", "iso": "DATE11", "clock": "DATETIME20", "month": "MOYR8", "quarter": "QYR8"}
SPSS_IN_STATA = {"day": "%td", "stamp": "%tc", "span": "%tcHH:MM:SS", "month": "%tdMon_CCYY"}


def pspp_text(path):
    """Each variable as PSPP shows it, through pspp-convert."""
    out = str(path) + ".pspp.csv"
    r = subprocess.run(["pspp-convert", str(path), out], capture_output=True, timeout=300)
    # PSPP finds nothing to rename, drop or refuse in the file.
    assert r.returncode == 0 and r.stderr == b"", r.stderr.decode()
    return pd.read_csv(out, dtype=str, keep_default_na=False)


DESCRIBE = r"""
library(haven)
f <- commandArgs(TRUE)[1]
x <- if (grepl("dta$", f)) read_dta(f) else read_sav(f)
for (n in names(x)) cat(n, "\t", c(attr(x[[n]], "format.spss"), attr(x[[n]], "format.stata"))[1], "\t",
                        class(x[[n]])[1], "\t", paste(format(x[[n]]), collapse = "|"), "\n", sep = "")
"""


def haven_view(path):
    rows = [line.split("\t") for line in rscript(DESCRIBE, path).splitlines()]
    return {name: (fmt, cls, values.split("|")) for name, fmt, cls, values in rows}


def test_stata_dates_become_spss_dates_of_the_same_day(tmp_path, dated):
    source, iso = dated["stata"]
    out = tmp_path / "out.sav"
    score_kept(source, out, "id")
    view = haven_view(out)
    for column, fmt in STATA_IN_SPSS.items():
        assert view[column][0] == fmt, column
    assert view["slash"][1:] == ("Date", ["2020-03-15", "1900-01-01"])
    assert view["clock"][2] == ["2024-01-02 03:04:05", "1960-01-01 00:00:00"]
    assert view["year"][:2] == ("F8.0", "numeric")
    shown = pspp_text(out)
    assert list(shown["slash"]) == ["03/15/2020", "01/01/1900"]
    assert list(shown["month"]) == ["03/01/2020", "12/01/1959"]


def test_spss_dates_and_times_become_stata_dates_and_times(tmp_path, dated):
    source, iso = dated["spss"]
    out = tmp_path / "out.dta"
    score_kept(source, out, "id")
    view = haven_view(out)
    for column, fmt in SPSS_IN_STATA.items():
        assert view[column][0] == fmt, column
    assert view["day"][1:] == ("Date", ["2025-03-12", "1880-05-06"])
    assert view["stamp"][2] == ["2024-01-02 03:04:05", "2000-02-29 23:59:59"]
    # A duration is a time of day on Stata's clock, its value the milliseconds it lasts.
    assert pd.read_stata(out, convert_dates=False)["span"].tolist() == [11045000.0, 97200000.0]


def test_a_real_sas_file_dates_and_times_in_every_package(tmp_path):
    source = os.path.join(REAL, "prd_dates.sas7bdat")
    out = str(tmp_path / "out.csv")
    score_kept(source, out, "date")
    got = pd.read_csv(out, dtype=str, keep_default_na=False)
    assert list(got["date"][:2]) == ["2061-04-15", "1723-04-21"]
    assert list(got["dtime"][:2]) == ["2061-04-15 07:38:33", "1723-04-21 06:56:41"]
    assert list(got["time"][:2]) == ["07:38:33", "06:56:41"]
    sav = tmp_path / "out.sav"
    score_kept(source, sav, "date")
    view = haven_view(sav)
    assert view["time"][0] == "TIME8" and view["dtime"][0] == "DATETIME20" and view["date"][0] == "DATE11"
    assert view["date"][2][:2] == ["2061-04-15", "1723-04-21"]


# ---- Values and limits of the target

def test_values_old_stata_allowed_are_kept_in_a_wider_type(tmp_path):
    """Stata before 13 let a byte hold -128, an int -32768 and a long -2147483648; later releases
    keep those for missing values."""
    out = tmp_path / "out.dta"
    score_kept(os.path.join(REAL, "pst_stata_int_validranges_104.dta"), out, "byte")
    got = pd.read_stata(out)
    assert got["byte_v"].tolist() == [-128, 126] and got["byte_v"].dtype == "int16"
    assert got["int_v"].tolist() == [-32768, 32766] and got["int_v"].dtype == "int32"
    assert got["long_v"].tolist() == [-2147483648, 2147483646] and got["long_v"].dtype == "float64"


def test_a_number_beyond_stata_is_refused_naming_the_variable_the_row_and_the_way_out(tmp_path):
    source = tmp_path / "big.sav"
    rscript('haven::write_sav(data.frame(gender = c("f", "m"), age_band = "16-34", raw_score = 12, '
            'big = c(1, 1e308)), commandArgs(TRUE)[1])', source)
    out = tmp_path / "out.dta"
    r = batch(source, "--keep-columns", "-o", out)
    assert r.returncode == 2 and not out.exists()
    assert r.stderr.decode() == (
        "quillon-batch: the variable big holds 1e+308 in data row 2, beyond the largest number a Stata "
        "file holds (8.988e+307); write --format sav or csv\n")


def test_more_variables_than_format_118_counts_are_written_as_format_119(tmp_path):
    source = tmp_path / "wide.csv"
    names = [f"v{i}" for i in range(33000)]
    source.write_text(",".join(["gender", "age_band", "raw_score", *names]) + "\n" +
                      ",".join(["f", "16-34", "12", *["1"] * len(names)]) + "\n")
    out = tmp_path / "out.dta"
    r = batch(source, "--keep-columns", "-o", out)
    assert r.returncode == 0, r.stderr.decode()
    assert out.read_bytes()[:31] == b"<stata_dta><header><release>119"
    got = pd.read_stata(out)
    assert got.shape == (1, 3 + 33000 + 13) and got["v32999"].tolist() == ["1"]


# ---- Names kept wherever the target takes them

# (name in the input, in an SPSS file, in a Stata file)
NAMES = [
    ("visit.date", "visit.date", "visit_date"),
    ("größe", "größe", "größe"),
    ("שם_משתנה", "שם_משתנה", "שם_משתנה"),
    ("a" * 40, "a" * 40, "a" * 32),
    ("long", "long", "long_v"),
    ("item", "item", "item"),
    ("ITEM", "ITEM_2", "ITEM"),
    ("1x", "v1x", "v1x"),
    ("str5", "str5", "v_str5"),
    ("all", "all_v", "all"),
    ("@home", "@home", "v_home"),
]


@pytest.mark.parametrize("target,at", [("sav", 1), ("dta", 2)])
def test_names_are_kept_where_the_target_takes_them_and_each_change_is_told(tmp_path, target, at):
    source = tmp_path / "names.csv"
    source.write_text(",".join(["gender", "age_band", "raw_score", *[n[0] for n in NAMES]]) + "\n" +
                      ",".join(["f", "16-34", "12", *["1"] * len(NAMES)]) + "\n", encoding="utf-8")
    out = tmp_path / f"out.{target}"
    r = batch(source, "--keep-columns", "-o", out)
    assert r.returncode == 0, r.stderr.decode()
    got = rscript("library(haven); f <- commandArgs(TRUE)[1]; "
                  "cat(names(if (grepl('dta$', f)) read_dta(f) else read_sav(f)), sep = '\\n')", out)
    assert got.splitlines()[3:3 + len(NAMES)] == [n[at] for n in NAMES]
    if target == "sav":
        assert list(pspp_text(out).columns)[3:3 + len(NAMES)] == [n[at] for n in NAMES]
    changes = ", ".join(f"{n[0]} -> {n[at]}" for n in NAMES if n[at] != n[0] and not (target == "sav" and n[0] == "ITEM"))
    package = "an SPSS" if target == "sav" else "a Stata"
    assert r.stderr.decode() == (f"quillon-batch: note: {package} file does not take these names, which were "
                                 f"changed: {changes}\n")


# ---- SPSS's long texts

def test_long_texts_into_spss_keep_their_neighbours_names_and_every_byte(tmp_path):
    """A text over 255 bytes is stored in pieces, each with a name of its own: none may be another
    variable's."""
    note = ("abcdefghij" * 60)[:600]
    widest = ("0123456789" * 3277)[:32767]
    source = tmp_path / "long.csv"
    source.write_text("gender,age_band,raw_score,note,note1,note2,notes,memo\n"
                      f"f,16-34,12,{note},n1,n2,x,{widest}\nm,55+,20,,a,b,y,z\n")
    out = tmp_path / "out.sav"
    r = batch(source, "--keep-columns", "-o", out)
    assert r.returncode == 0, r.stderr.decode()
    shown = pspp_text(out)
    assert list(shown.columns)[3:8] == ["note", "note1", "note2", "notes", "memo"]
    assert list(shown["note"]) == [note, ""] and list(shown["memo"]) == [widest, "z"]
    assert list(shown["note1"]) == ["n1", "a"] and list(shown["note2"]) == ["n2", "b"]
    view = haven_view(out)
    assert [v.rstrip() for v in view["note1"][2]] == ["n1", "a"] and view["note"][0] == "A600"


MAKE_WIDEST = """
DATA LIST FREE /id (F8.0).
BEGIN DATA
1 2
END DATA.
STRING w (A32767) /short (A10).
COMPUTE w = "".
LOOP #i = 1 TO 3276.
COMPUTE w = CONCAT(RTRIM(w), "abcdefghij").
END LOOP.
IF (id = 1) w = CONCAT(RTRIM(w), "XYZZY12").
COMPUTE short = "s".
SAVE OUTFILE="{out}".
"""


def test_an_spss_text_filling_32767_bytes_is_refused_not_cut(tmp_path):
    source = tmp_path / "widest.sav"
    syntax = tmp_path / "make.sps"
    syntax.write_text(MAKE_WIDEST.format(out=source))
    made = subprocess.run(["pspp", str(syntax)], capture_output=True, timeout=300)
    assert made.returncode == 0 and source.exists(), made.stdout.decode()
    r = batch(source, "--map", "gender=id", "--map", "age_band=id", "--map", "raw_score=id", "--keep-columns")
    assert r.returncode == 2 and r.stdout == b""
    assert r.stderr.decode() == (
        f"quillon-batch: {source}: the text of w in case 1 fills 32,766 of its 32,767 bytes, and ReadStat, "
        "which reads SPSS files here, cannot read a 32,767th; save it narrower in SPSS (ALTER TYPE w "
        "(A32766)) and try again\n")


# ---- The rest kept

def stata_types(path):
    """The type codes of a Stata 13+ file's variables: 1 to 2045 strN, 32768 strL."""
    data = open(path, "rb").read()
    start = data.index(b"<variable_types>") + len(b"<variable_types>")
    end = data.index(b"</variable_types>")
    return list(struct.unpack(f"<{(end - start) // 2}H", data[start:end]))


def test_stata_texts_keep_their_type_pass_after_pass(tmp_path):
    source = tmp_path / "s0.dta"
    pd.DataFrame({"id": [1.0, 2.0], "s5": ["abcde", "x"], "memo": ["long " * 10, "y"]}).to_stata(
        source, version=118, convert_strl=["memo"], write_index=False)
    previous = source
    for n in (1, 2):
        out = tmp_path / f"s{n}.dta"
        score_kept(previous, out, "id")
        assert stata_types(out)[:3] == [65526, 5, 32768], n
        previous = out
    assert pd.read_stata(previous)["memo"].tolist() == ["long " * 10, "y"]


def test_json_lines_write_null_where_a_field_is_empty(tmp_path):
    source = tmp_path / "cases.csv"
    source.write_text("id,gender,age_band,raw_score,level\nA,f,16-34,12,\nB,x,16-34,12,\n")
    r = batch(source, "--map", "level=level", "--format", "jsonl")
    rows = [json.loads(line) for line in r.stdout.decode().splitlines()]
    assert rows[1]["level"] is None and rows[1]["score"] is None and rows[1]["error"]


@pytest.mark.parametrize("target", ["dta", "sav"])
def test_the_data_file_label_and_notes_are_kept(tmp_path, target):
    out = tmp_path / f"out.{target}"
    score_kept(os.path.join(REAL, "hv_stata_notes.dta"), out, "id")
    if target == "dta":
        got = rscript("x <- haven::read_dta(commandArgs(TRUE)[1]); "
                      "cat(attr(x, 'label'), attr(x, 'notes'), sep = '\\n')", out)
    else:
        syntax = tmp_path / "show.sps"
        syntax.write_text(f'GET FILE="{out}".\nDISPLAY DOCUMENTS.\nDISPLAY FILE LABEL.\n')
        got = subprocess.run(["pspp", "-O", "format=txt", str(syntax)], capture_output=True).stdout.decode()
    for text in ("This is a test dataset.", "Reference: https://github.com/hadley/haven/issues/186"):
        assert text in got


def test_a_label_longer_than_the_target_holds_is_cut_with_a_note(tmp_path):
    source = tmp_path / "labelled.dta"
    label = "Eine Studie " + "ä" * 60  # 72 characters, 132 bytes
    rscript("d <- data.frame(id = c(1, 2)); attr(d, 'label') <- commandArgs(TRUE)[2]; "
            "haven::write_dta(d, commandArgs(TRUE)[1])", source, label)
    out = tmp_path / "out.sav"
    r = batch(source, "--map", "gender=id", "--map", "age_band=id", "--map", "raw_score=id",
              "--keep-columns", "-o", out)
    cut = "Eine Studie " + "ä" * 26
    assert f'note: an SPSS file\'s label holds 64 bytes: the input\'s is cut to "{cut}"' in r.stderr.decode()


@pytest.mark.parametrize("given,expected", [([], "Preis€"), (["--encoding", "cp1252"], "Preis€"),
                                            (["--encoding", "latin1"], "Preis\x80")])
def test_encoding_serves_a_statistics_file_that_declares_none(tmp_path, given, expected):
    source = tmp_path / "old.dta"
    pd.DataFrame({"gender": ["f", "m"], "age_band": ["16-34", "16-34"], "raw_score": [12.0, 13.0],
                  "ort": ["PreisQ", "x"]}).to_stata(source, version=114, write_index=False)
    source.write_bytes(source.read_bytes().replace(b"PreisQ", b"Preis\x80"))  # cp1252's euro
    r = batch(source, "--keep-columns", *given)
    assert r.returncode == 0, r.stderr.decode()
    assert pd.read_csv(io.StringIO(r.stdout.decode()))["ort"][0] == expected


def test_encoding_leaves_a_file_that_declares_its_own_with_a_note(tmp_path, dated):
    source, _ = dated["spss"]
    r = batch(source, "--map", "gender=id", "--map", "age_band=id", "--map", "raw_score=id",
              "--encoding", "latin1", "--quiet")
    assert r.stderr.decode() == ("quillon-batch: note: the file declares its texts' encoding (UTF-8), which "
                                 "is used; --encoding serves files that declare none\n")


@pytest.mark.parametrize("version", [114, 117, 118, 119])
def test_stata_texts_keep_their_trailing_blanks(tmp_path, version):
    source = tmp_path / "blanks.dta"
    texts = ["a  ", "   ", "b", "Köln "]
    pd.DataFrame({"id": [1.0, 2.0, 3.0, 4.0], "s": texts}).to_stata(source, version=version, write_index=False)
    out = tmp_path / "out.csv"
    score_kept(source, out, "id")
    assert pd.read_csv(out, dtype=str, keep_default_na=False)["s"].tolist() == texts


def test_a_stata_file_holding_latin1_where_utf8_belongs_is_told_and_read_with_encoding(tmp_path):
    source = os.path.join(REAL, "pst_stata1_encoding_118.dta")
    common = ["--map", "gender=kreis1849", "--map", "age_band=kreis1849", "--map", "raw_score=kreis1849",
              "--keep-columns", "--quiet"]
    r = batch(source, *common)
    assert r.stderr.decode() == ("quillon-batch: note: texts of kreis1849 hold bytes that are not valid UTF-8 "
                                 "(see --encoding); each such byte is written as U+FFFD\n")
    assert "D\ufffdsseldorf" in r.stdout.decode()
    r = batch(source, *common, "--encoding", "latin1")
    assert r.stderr == b"" and "Düsseldorf" in r.stdout.decode()
