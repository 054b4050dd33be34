"""--keep-columns keeps a statistics file's variables as they were: a study made by haven (SPSS)
and one made by pandas (Stata), scored into sav, dta and xlsx, and read back by haven, pandas and
openpyxl. What one package cannot hold of the other's is told in a note, never dropped silently.

Run by ctest with QUILLON_BATCH (the tool) set.
"""
import datetime
import json
import os
import subprocess

import numpy as np
import openpyxl
import pandas as pd
import pytest

BATCH = os.environ["QUILLON_BATCH"]

# The study as a researcher keeps it in SPSS, written by haven: German value labels, 9 "keine
# Angabe" for the gender, an age whose only labels are its missing codes (-99 and 900 upwards
# declared user-missing), 999 declared missing for the raw score, a date, a date and time, a
# labelled text, and an item without a variable label.
MAKE_SAV = r"""
library(haven)
d <- data.frame(pid = c("A1", "A2", "A3", "A4"), stringsAsFactors = FALSE)
d$geschl <- labelled(c(1, 2, 1, 9), c(weiblich = 1, "männlich" = 2, "keine Angabe" = 9),
                     label = "Geschlecht")
d$altersgr <- labelled(c(1, 2, 3, 1), c("16-34" = 1, "35-54" = 2, "55+" = 3), label = "Altersgruppe")
d$alter <- labelled_spss(c(20, 80, -99, 40), c(fehlend = -99), na_values = -99,
                         na_range = c(900, Inf), label = "Alter in Jahren")
d$voks <- labelled_spss(c(12, 17, 999, 9), c("keine Angabe" = 999), na_values = 999,
                        label = "VOKS-Rohwert")
d$datum <- structure(as.Date(c("2024-01-05", "2023-12-31", NA, "1999-07-01")), label = "Testdatum")
d$zeit <- as.POSIXct(c("2024-01-05 10:30:00", NA, NA, "2000-01-01 00:00:01"), tz = "UTC")
d$gruppe <- labelled(c("k", "i", "k", "i"), c(Kontrolle = "k", Intervention = "i"))
d$item1 <- c(1.5, 2, NA, 1 / 3)
write_sav(d, commandArgs(TRUE)[1])
"""

# Each variable as haven reads it back, user-missing values as themselves.
DESCRIBE = r"""
library(haven)
f <- commandArgs(TRUE)[1]
x <- if (grepl("dta$", f)) read_dta(f) else read_sav(f, user_na = TRUE)
out <- lapply(x, function(v) {
  labels <- attr(v, "labels")
  values <- if (is.character(v)) as.character(v) else
    ifelse(is.na(unclass(v)), NA, sprintf("%.17g", as.numeric(unclass(v))))
  list(class = class(v)[1], values = values, label = attr(v, "label", exact = TRUE),
       format = c(attr(v, "format.spss"), attr(v, "format.stata")),
       labels = if (is.null(labels)) NULL else as.list(setNames(as.character(labels), names(labels))),
       na_values = attr(v, "na_values"),
       na_range = if (is.null(attr(v, "na_range"))) NULL else sprintf("%g", attr(v, "na_range")))
})
cat(jsonlite::toJSON(out, auto_unbox = TRUE, null = "null", na = "null", digits = NA))
"""

SPSS_OPTIONS = ["--map", "gender=geschl", "--map", "age_band=altersgr", "--map", "raw_score=voks",
                "--female", "weiblich", "--male", "männlich", "--keep-columns"]
STATA_OPTIONS = ["--map", "gender=sex", "--map", "age_band=agegrp", "--map", "raw_score=voks",
                 "--band-16-34", "1", "--band-35-54", "2", "--band-55", "3", "--keep-columns"]
SPSS_KEPT = ["pid", "geschl", "altersgr", "alter", "voks", "datum", "zeit", "gruppe", "item1"]


def rscript(script, *args):
    r = subprocess.run(["Rscript", "-e", script, *map(str, args)], capture_output=True, timeout=300)
    assert r.returncode == 0, r.stderr.decode()
    return r.stdout.decode()


def describe(path):
    return json.loads(rscript(DESCRIBE, path))


def batch(*args):
    return subprocess.run([BATCH, *map(str, args)], capture_output=True, timeout=300)


@pytest.fixture(scope="module")
def spss_study(tmp_path_factory):
    path = tmp_path_factory.mktemp("spss") / "study.sav"
    rscript(MAKE_SAV, path)
    return path


@pytest.fixture(scope="module")
def stata_study(tmp_path_factory):
    """The same kind of study written by pandas: a labelled byte, a short integer, a %td date,
    a float."""
    path = tmp_path_factory.mktemp("stata") / "study.dta"
    frame = pd.DataFrame({
        "pid": ["P1", "P2", "P3"],
        "sex": np.array([1, 2, 1], dtype=np.int8),
        "agegrp": np.array([1, 2, 3], dtype=np.int16),
        "voks": [12.0, 17.5, 20.0],
        "visit": pd.to_datetime(["2024-01-05", "1999-12-31", "2010-06-30"]),
        "weight": np.array([1.5, 2.25, 3], dtype=np.float32),
    })
    frame.to_stata(path, write_index=False, convert_dates={"visit": "td"}, version=118,
                   value_labels={"sex": {1: "female", 2: "male"}},
                   variable_labels={"sex": "Geschlecht", "visit": "Besuch"})
    return path


def test_spss_variables_come_back_from_spss_as_they_were(spss_study, tmp_path):
    out = tmp_path / "scored.sav"
    r = batch(spss_study, *SPSS_OPTIONS, "-o", out)
    assert r.returncode == 1, r.stderr
    assert b"note:" not in r.stderr
    given, got = describe(spss_study), describe(out)
    for name in SPSS_KEPT:
        assert got[name] == given[name], name
    # The study's own declarations, as literals: the reading above is not all that is checked.
    assert got["alter"]["na_values"] == -99 and got["alter"]["na_range"] == ["900", "Inf"]
    assert got["datum"]["format"] == "DATE11" and got["zeit"]["format"] == "DATETIME20"
    assert got["geschl"]["labels"] == {"weiblich": "1", "männlich": "2", "keine Angabe": "9"}
    assert got["gruppe"]["labels"] == {"Kontrolle": "k", "Intervention": "i"}
    assert got["item1"]["label"] is None and got["item1"]["values"][3] == "0.33333333333333331"


def test_spss_variables_in_a_stata_file_keep_what_stata_holds(spss_study, tmp_path):
    out = tmp_path / "scored.dta"
    r = batch(spss_study, *SPSS_OPTIONS, "-o", out)
    assert r.returncode == 1, r.stderr
    assert r.stderr.decode().splitlines()[:2] == [
        "quillon-batch: note: a Stata file has no user-missing values: those declared for alter, "
        "voks are written as plain values",
        "quillon-batch: note: a Stata file labels no texts: the value labels of gruppe are left out"]
    given, got = describe(spss_study), describe(out)
    formats = {"pid": "%-9s", "datum": "%td", "zeit": "%tc", "gruppe": "%-9s"}
    for name in SPSS_KEPT:
        want = dict(given[name], na_values=None, na_range=None,
                    format=formats.get(name, "%8.2f"))
        if name == "gruppe":  # a text without its labels
            want.update(labels=None, **{"class": "character"})
        if name in ("pid", "gruppe"):  # a text's width is its own, not SPSS's
            want["format"] = got[name]["format"]
            assert got[name]["format"].endswith("s")
        if name in ("alter", "voks"):  # labelled, no longer user-missing
            want["class"] = "haven_labelled"
        assert got[name] == want, name
    assert got["datum"]["class"] == "Date" and got["zeit"]["class"] == "POSIXct"


def stata_read(path):
    reader = pd.io.stata.StataReader(path)
    with reader:
        frame = reader.read(convert_categoricals=False)
        return (frame, reader.value_labels(), reader.variable_labels(),
                dict(zip(reader.varlist, reader.fmtlist)))


def test_stata_variables_come_back_from_stata_as_they_were(stata_study, tmp_path):
    out = tmp_path / "scored.dta"
    r = batch(stata_study, *STATA_OPTIONS, "-o", out)
    assert r.returncode == 0, r.stderr
    given, got = stata_read(stata_study), stata_read(out)
    kept = ["pid", "sex", "agegrp", "voks", "visit", "weight"]
    pd.testing.assert_frame_equal(got[0][kept], given[0][kept])
    assert list(got[0][kept].dtypes) == [np.dtype(object), np.int8, np.int16, np.float64,
                                        np.dtype("datetime64[ns]"), np.float32]
    assert got[1]["sex"] == {1: "female", 2: "male"}
    assert {n: got[2][n] for n in kept} == {n: given[2][n] for n in kept}
    assert {n: got[3][n] for n in kept} == {n: given[3][n] for n in kept}
    assert got[3]["visit"] == "%td"


def test_stata_variables_in_an_spss_file(stata_study, tmp_path):
    out = tmp_path / "scored.sav"
    assert batch(stata_study, *STATA_OPTIONS, "-o", out).returncode == 0
    got = describe(out)
    assert got["visit"]["class"] == "Date" and got["visit"]["format"] == "DATE11"
    assert got["visit"]["values"] == ["19727", "10956", "14790"]  # days since 1970, as R counts
    assert got["sex"]["labels"] == {"female": "1", "male": "2"} and got["sex"]["label"] == "Geschlecht"
    assert got["weight"]["values"] == ["1.5", "2.25", "3"] and got["pid"]["values"] == ["P1", "P2", "P3"]


def test_the_workbook_holds_dates_as_dates_and_numbers_as_numbers(spss_study, tmp_path):
    out = tmp_path / "scored.xlsx"
    assert batch(spss_study, *SPSS_OPTIONS, "-o", out).returncode == 1
    sheet = openpyxl.load_workbook(out).active
    names = [c.value for c in sheet[1]]
    rows = [dict(zip(names, (c.value for c in row))) for row in sheet.iter_rows(min_row=2)]
    assert [r["datum"] for r in rows] == [datetime.datetime(2024, 1, 5), datetime.datetime(2023, 12, 31),
                                         None, datetime.datetime(1999, 7, 1)]
    assert rows[0]["zeit"] == datetime.datetime(2024, 1, 5, 10, 30)
    assert sheet.cell(2, names.index("datum") + 1).number_format == "yyyy-mm-dd"
    # Numbers as numbers (a raw score echoed too); a label or a missing code's label as text.
    assert [r["voks"] for r in rows] == [12, 17, "keine Angabe", 9]
    assert [r["raw_score"] for r in rows] == [12, 17, "keine Angabe", 9]
    assert [r["alter"] for r in rows] == [20, 80, "fehlend", 40]
    assert rows[3]["item1"] == 1 / 3


def test_a_sas_date_becomes_a_date_of_spss_and_stata(tmp_path):
    study = tmp_path / "study.xpt"
    rscript(r"""
library(haven)
d <- data.frame(ID = c("A1", "A2"), SEX = c("f", "m"), AGEGRP = c("16-34", "55+"), RAW = c(12, 20))
d$VISIT <- as.Date(c("2024-01-05", "1999-12-31"))
write_xpt(d, commandArgs(TRUE)[1])
""", study)
    for form, format_name in (("sav", "DATE11"), ("dta", "%td")):
        out = tmp_path / ("scored." + form)
        r = batch(study, "--map", "gender=SEX", "--map", "age_band=AGEGRP", "--map", "raw_score=RAW",
                  "--keep-columns", "-o", out)
        assert r.returncode == 0, r.stderr
        got = describe(out)["VISIT"]
        assert (got["class"], got["format"], got["values"]) == ("Date", format_name, ["19727", "10956"]), form
