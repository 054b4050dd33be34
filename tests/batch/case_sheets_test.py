"""quillon-batch --case-sheets: a page for every scored row and the refused rows on the closing
page, one file written with the other outputs, whole or not at all, read back by qpdf and
poppler. The sheets of a small study are held to a checked-in file byte for byte (the time fixed
by SOURCE_DATE_EPOCH); a page differs from the desktop's sheet of the same case only by its case
line.

Run by ctest with QUILLON_BATCH (the tool), QUILLON_STAT_FIXTURES and QUILLON_SHEET_EXPECTED.
"""
import os
import re
import subprocess
import tempfile

import pytest

BATCH = os.environ["QUILLON_BATCH"]
FIXTURES = os.environ["QUILLON_STAT_FIXTURES"]
EXPECTED = os.environ["QUILLON_SHEET_EXPECTED"]
# 2026-12-30 23:50 UTC, the time of the checked-in sheets.
FIXED = dict(os.environ, SOURCE_DATE_EPOCH="1798674600", LC_ALL="C")

STUDY = ("id,gender,age_band,raw_score,level,notes\r\n"
         "P-01,female,35-54,17,95,\"Seen at the clinic; Müller, follow-up in 3 months\nNächster Termin: März\"\r\n"
         "P-02,male,16-34,12,90,\r\n"
         "P-03,x,16-34,12,90,\r\n"
         "P-04,male,55+,25,95,\r\n"
         "P-05,male,16-34,12,90,\"שלום עולם\n病人情况稳定\"\r\n")


def run(folder, *args, text=STUDY, env=FIXED):
    path = os.path.join(folder, "study.csv")
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    return subprocess.run([BATCH, path, *args], capture_output=True, timeout=600, env=env, cwd=folder)


def tool(*command):
    return subprocess.run(command, capture_output=True, check=True, text=True).stdout


def page_text(pdf, page):
    return tool("pdftotext", "-layout", "-f", str(page), "-l", str(page), pdf, "-")


def test_a_page_for_every_scored_row_and_the_refused_on_the_closing_page():
    with tempfile.TemporaryDirectory() as folder:
        pdf = os.path.join(folder, "sheets.pdf")
        done = run(folder, "-o", "scored.csv", "--report", "reports.txt", "--case-sheets", pdf)
        assert done.returncode == 1, done.stderr  # a row refused
        assert subprocess.run(["qpdf", "--check", pdf], capture_output=True).returncode == 0
        info = tool("pdfinfo", pdf)
        assert re.search(r"^Pages:\s+5$", info, re.M), info
        assert re.search(r"^Page size:\s+595.28 x 841.89 pts \(A4\)$", info, re.M), info
        for page, case in ((1, "Case: P-01 (data row 1)"), (2, "Case: P-02 (data row 2)"),
                           (3, "Case: P-04 (data row 4)"), (4, "Case: P-05 (data row 5)")):
            text = page_text(pdf, page)
            assert case in text and "Computed 2026-12-30 23:50" in text, text
        assert "Nächster Termin: März" in page_text(pdf, 1)
        assert "病人情况稳定" in page_text(pdf, 4)
        closing = page_text(pdf, 5)
        refusal = [l for l in open(os.path.join(folder, "reports.txt"), encoding="utf-8", newline="").read().split("\r\n")
                   if "refused" in l][0]
        assert "Rows not scored" in closing
        assert " ".join(refusal.split()) in " ".join(closing.split()), closing
        expected = os.path.join(EXPECTED, "study-sheets.pdf")
        assert open(pdf, "rb").read() == open(expected, "rb").read(), f"differs from {expected}"


def test_a_page_is_the_single_sheet_of_its_case_with_its_case_line():
    # The first page's text against the checked-in sheet of the same case, the case line apart.
    with tempfile.TemporaryDirectory() as folder:
        pdf = os.path.join(folder, "sheets.pdf")
        run(folder, "--case-sheets", pdf, "-o", "scored.csv")
        page = page_text(pdf, 1).replace("Case: P-01 (data row 1)", "")
        single = tool("pdftotext", "-layout", os.path.join(EXPECTED, "female-35-54-17-95-notes.pdf"), "-")
        assert page.split() == single.split()


def test_letter_paper_from_the_option_or_the_locale():
    with tempfile.TemporaryDirectory() as folder:
        pdf = os.path.join(folder, "sheets.pdf")
        for args, env in ((["--paper", "letter"], FIXED), ([], dict(FIXED, LC_ALL="en_US.UTF-8"))):
            run(folder, "-o", "scored.csv", "--case-sheets", pdf, *args, env=env)
            assert re.search(r"^Page size:\s+612 x 792 pts \(letter\)$", tool("pdfinfo", pdf), re.M)


def test_a_note_no_font_can_show_writes_nothing():
    with tempfile.TemporaryDirectory() as folder:
        text = STUDY + "P-05,male,16-34,12,90,\"plane 16: \U0010FFFD\"\r\n"
        done = run(folder, "-o", "scored.csv", "--report", "reports.txt", "--case-sheets", "sheets.pdf",
                   text=text)
        assert done.returncode == 2
        message = done.stderr.decode()
        assert message.count("\n") == 1 and "U+10FFFD" in message and "nothing was written" in message, message
        assert sorted(os.listdir(folder)) == ["study.csv"]


def test_a_statistics_file_gives_its_cases_sheets():
    with tempfile.TemporaryDirectory() as folder:
        pdf, report = os.path.join(folder, "sheets.pdf"), os.path.join(folder, "reports.txt")
        done = subprocess.run([BATCH, os.path.join(FIXTURES, "study.sav"), "--map", "id=pid", "--map", "gender=geschl",
                               "--map", "age_band=altersgr", "--map", "age=alter", "--map", "raw_score=voks",
                               "--female", "weiblich", "--male", "männlich", "-o", os.path.join(folder, "out.csv"),
                               "--report", report, "--case-sheets", pdf], capture_output=True, env=FIXED, timeout=600)
        assert done.returncode in (0, 1), done.stderr
        entries = re.findall(r"^Case: (.*) \(data row \d+\)( refused)?", open(report, encoding="utf-8").read(), re.M)
        refused = sum(1 for _, r in entries if r)
        pages = int(re.search(r"^Pages:\s+(\d+)$", tool("pdfinfo", pdf), re.M).group(1))
        assert pages == len(entries) - refused + (1 if refused else 0)
        assert f"Case: {entries[0][0]}" in page_text(pdf, 1)


def test_table_and_a_missing_name_are_refused():
    with tempfile.TemporaryDirectory() as folder:
        done = subprocess.run([BATCH, "--table", "--case-sheets", "x.pdf"], capture_output=True, cwd=folder)
        assert done.returncode == 2 and b"--table writes no case sheets" in done.stderr
        assert os.listdir(folder) == []
