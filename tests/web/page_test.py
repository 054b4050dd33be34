"""The browser page as a user meets it: build/web/quillon.html opened from the disk in Debian's
headless Chromium, driven by Selenium. Its numbers against the independent reference table, its
reports against the desktop's literal fixtures, its checks through the keyboard alone, a study
file against quillon-batch, no network at all, and axe-core's accessibility rules.

Run by tests/web/run.sh, with QUILLON_PAGE (the page) and QUILLON_BATCH (the tool) set.
"""
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import time

import pytest
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.remote.webelement import WebElement
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
PAGE = os.environ["QUILLON_PAGE"]
BATCH = os.environ["QUILLON_BATCH"]
REFERENCE = os.path.join(ROOT, "tests", "reference", "interval_table.csv")
LITERAL = os.path.join(ROOT, "tests", "core", "fixtures", "literal_reports.h")
GERMAN = os.path.join(ROOT, "tests", "batch", "fixtures", "german_export.csv")
AXE = os.path.join(HERE, "node_modules", "axe-core", "axe.min.js")

# Every wait is for a state; this only ends a hang, far above what a loaded machine needs.
HANG_LIMIT = 180
RAW_LABEL = "Raw score on the Voksian Scale (VOKS):"
AGE_MESSAGE = "You must specify the individual's age group "
GENDER_MESSAGE = "You must specify the individual's gender "
KEY_MESSAGE = "INPUT ERROR\r\rEnter numeric data only."
LENGTH_MESSAGE = "Maximum length of input is 6 characters."


# The engine: Chromium (headless, with its DevTools protocol), or WebKitGTK's MiniBrowser through
# WebKitWebDriver (under Xvfb). Tests that need Chromium's DevTools protocol (downloads into a
# folder, colour-scheme emulation, the request log, PDF printing) are Chromium's alone. Zoom is
# Chromium's device metrics there; in WebKit it is GTK's window scale (GDK_SCALE), as a screen set
# to 200% gives it: either way the page is laid out in half the CSS pixels at two device pixels
# each. Keys no WebDriver can send as a person types them (AltGr) are real X key events there.
ENGINE = os.environ.get("QUILLON_ENGINE", "chromium")
chromium_only = pytest.mark.skipif(ENGINE != "chromium", reason="needs Chromium's DevTools protocol")

# WebKitWebDriver's synthesized mouse clicks are now and then dropped, or handled after the click
# command has returned, on a loaded machine (a study run that never began; Clear Results not yet
# done when the next command looked), in tests that pass alone. There a click is the element's own
# click(): the same event and handlers, dispatched at once. Chromium and Firefox click with the
# mouse; keys are sent as keys in every engine, and a list's options are chosen with the mouse
# (an option's click() chooses nothing).
if ENGINE == "webkit":
    mouse_click = WebElement.click
    WebElement.click = lambda element: (mouse_click(element) if element.tag_name == "option" else
                                        element.parent.execute_script("arguments[0].click()", element))


def open_page(tmp_path, scale=1):
    """A fresh browser on the page; Chromium downloads into tmp_path/downloads. A WebKit browser
    opens at the window scale given."""
    if ENGINE == "webkit":
        from selenium.webdriver.webkitgtk.options import Options
        options = Options()
        options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
        options.add_argument("--automation")
        os.environ["GDK_SCALE"] = str(scale)
        try:
            driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
        finally:
            del os.environ["GDK_SCALE"]
        driver.set_window_size(1280 // scale, 1000 // scale)
        driver.downloads = None
    else:
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                         "--window-size=1280,1000"]:
            options.add_argument(argument)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        downloads = tmp_path / f"downloads-{scale}"
        downloads.mkdir()
        driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": str(downloads)})
        driver.downloads = downloads
    driver.get("file://" + PAGE)
    WebDriverWait(driver, HANG_LIMIT).until(lambda d: d.execute_script("return document.body.dataset.ready"))
    return driver


def close_page(driver):
    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"] if ENGINE == "chromium" else []
    driver.quit()
    assert errors == [], errors


@pytest.fixture()
def page(tmp_path):
    driver = open_page(tmp_path)
    yield driver
    close_page(driver)


class Zoom:
    """The page laid out `width` CSS pixels wide at `scale` device pixels each (200% zoom on a
    window twice as wide): Chromium's device metrics on the test's own browser; in WebKit the
    window's width, and a browser of its own where the scale differs, kept for the next width."""

    def __init__(self, page, tmp_path):
        self.page, self.tmp_path, self.scaled = page, tmp_path, None

    def at(self, width, scale):
        if ENGINE == "chromium":
            self.page.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                      {"width": width, "height": 900, "deviceScaleFactor": scale, "mobile": False})
            driver = self.page
        else:
            if scale != 1 and self.scaled is None:
                self.scaled = open_page(self.tmp_path, scale)
            driver = self.page if scale == 1 else self.scaled
            driver.set_window_size(width, 900 // scale)
        assert driver.execute_script("return devicePixelRatio") == scale
        # The layout width, less a scroll bar the engine may draw.
        assert width - 20 <= driver.execute_script("return document.documentElement.clientWidth") <= width
        return driver

    def close(self):
        if self.scaled is not None:
            close_page(self.scaled)


@pytest.fixture()
def zoom(page, tmp_path):
    zooms = Zoom(page, tmp_path)
    yield zooms
    zooms.close()


def type_with_altgr(driver, key):
    """AltGr+`key` on a German keyboard (AltGr+Q is @, AltGr+E is €), as real X key events into
    the browser's window, which holds the X focus; the layout is the US one again after."""
    window = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--class", "MiniBrowser"],
                            capture_output=True, text=True, check=True).stdout.split()[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["setxkbmap", "de"], check=True)
    try:
        subprocess.run(["xdotool", "key", "--clearmodifiers", f"ISO_Level3_Shift+{key}"], check=True)
    finally:
        subprocess.run(["setxkbmap", "us"], check=True)


def requests_seen(driver):
    """Every request the browser started, from its DevTools log (Chromium's alone keeps one)."""
    import json
    if ENGINE != "chromium":
        return []
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] in ("Network.requestWillBeSent", "Network.webSocketCreated"):
            urls.append(message["params"].get("request", {}).get("url") or message["params"].get("url"))
    return urls


def downloaded(driver, name, timeout=HANG_LIMIT):
    if driver.downloads is None:
        # No download folder in this engine: the offered file's Blob, as the page keeps it.
        import base64
        data = driver.execute_async_script("""
          const [name, done] = arguments;
          window.quillon.offered.get(name).arrayBuffer().then((b) => {
            let text = ''; for (const x of new Uint8Array(b)) text += String.fromCharCode(x);
            done(btoa(text));
          });""", name)
        return base64.b64decode(data)
    path = driver.downloads / name
    end = time.time() + timeout
    while time.time() < end:
        if path.exists() and not any(p.suffix == ".crdownload" for p in driver.downloads.iterdir()):
            return path.read_bytes()
        time.sleep(0.05)
    raise AssertionError(f"{name} was not downloaded: {list(driver.downloads.iterdir())}")


def literal_reports():
    """The desktop's literal report fixtures, read from their C++ header as written."""
    text = open(LITERAL, encoding="utf-8").read()
    reports = {}
    for name, body in re.findall(r"inline const std::vector<std::string> (\w+) = \{(.*?)\n\};", text, re.S):
        reports[name] = [bytes(s, "utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8")
                         for s in re.findall(r'"((?:[^"\\]|\\.)*)"', body)]
    return reports


def test_every_cell_score_and_level_equals_the_reference_table(page):
    got = page.execute_script("""
      const out = [];
      for (let a = 0; a < 3; ++a) for (let g = 0; g < 2; ++g) for (let i = 0; i < 2; ++i)
        for (let s = 5; s <= 25; ++s) {
          const r = window.quillon.compute({age: a, gender: g, interval: i, summary: 0,
                                            raw: String(s), notes: []});
          out.push([a, g, i, s, r.case.countBelow, r.case.countAt, r.case.cellN, r.case.pr,
                    r.case.lower, r.case.upper, r.messages.length]);
        }
      return out;""")
    assert len(got) == 252
    genders, bands, levels = ["female", "male"], ["16-34", "35-54", "55+"], ["95", "90"]
    with open(REFERENCE) as f:
        reference = {(r["gender"], r["age_band"], r["score"], r["level"]): r for r in csv.DictReader(f)}
    for a, g, i, s, below, at, n, pr, lower, upper, messages in got:
        ref = reference[(genders[g], bands[a], str(s), levels[i])]
        assert messages == 0
        assert (below, at, n) == (int(ref["count_below"]), int(ref["count_at"]), int(ref["cell_n"]))
        assert f"{pr:.10f}" == ref["pr"]
        assert pr == float(ref["pr_double"])  # the very double every build stores
        # The bounds are multiples of 2^-16: exact in a double, and exact times 100.
        assert lower == float(ref["lower"]) * 100 and upper == float(ref["upper"]) * 100


def choose(driver, group, item):
    driver.find_element(By.CSS_SELECTOR, f"#{group} input[value='{item}']").click()


def test_three_reports_and_the_saved_file_equal_the_desktops(page, tmp_path):
    reports = literal_reports()
    first, later = reports["kFirstReportFemale1634Score12"], reports["kLaterReportMale55Score25"]
    choose(page, "want_summary", 1)
    choose(page, "Age_group", 0)
    choose(page, "Gender_Group", 0)
    page.find_element(By.ID, "txtInput1").send_keys("12")
    page.find_element(By.ID, "memoComments").send_keys("first visit", Keys.ENTER, "second line")
    page.find_element(By.ID, "cmdCompute").click()
    box = page.find_element(By.ID, "memoResults")
    assert box.get_property("value") == "\n".join(first)
    page.find_element(By.ID, "btnclearData").click()
    choose(page, "want_summary", 0)
    choose(page, "Age_group", 2)
    choose(page, "Gender_Group", 1)
    page.find_element(By.ID, "txtInput1").send_keys("25")
    page.find_element(By.ID, "cmdCompute").click()
    page.find_element(By.ID, "cmdCompute").click()
    expected = first + later + later
    assert box.get_property("value") == "\n".join(expected)
    page.find_element(By.ID, "cmdSaveOutput").click()
    assert downloaded(page, "results.txt") == "".join(line + "\r\n" for line in expected).encode()
    # The chart shows the last case, with the report's numbers.
    svg = page.find_element(By.CSS_SELECTOR, "#chartPicture svg").get_attribute("outerHTML")
    assert "Males aged 55 and above, N = 2,085" in svg  # the reference table's cell_n
    assert "percentile rank 99.4 with its 95% interval (98.6 to 100.0)" in svg
    page.find_element(By.ID, "cmdSaveSvg").click()
    assert downloaded(page, "chart.svg").decode().startswith("<svg")
    # Clear Results asks nothing (as the desktop) and the next report starts without a separator.
    page.find_element(By.ID, "cmdClearResults").click()
    assert box.get_property("value") == ""
    assert not page.find_element(By.ID, "messageBox").get_property("open")
    assert requests_seen(page) in ([], ["file://" + PAGE])


@chromium_only
def test_print_all_prints_the_reports_alone_in_monospace(page, tmp_path):
    choose(page, "Age_group", 2)
    choose(page, "Gender_Group", 1)
    page.find_element(By.ID, "txtInput1").send_keys("25")
    page.find_element(By.ID, "cmdCompute").click()
    pdf = tmp_path / "printed.pdf"
    import base64
    page.execute_script("window.dispatchEvent(new Event('beforeprint'))")
    pdf.write_bytes(base64.b64decode(page.execute_cdp_cmd("Page.printToPDF", {})["data"]))
    printed = subprocess.run(["pdftotext", "-layout", str(pdf), "-"], capture_output=True,
                             text=True, check=True).stdout
    assert "VOKS                             25                 99.4" in printed
    assert "Worksheet" not in printed and "Compute" not in printed
    fonts = subprocess.run(["pdffonts", str(pdf)], capture_output=True, text=True, check=True).stdout
    assert "Mono" in fonts or "Courier" in fonts, fonts


def active_id(driver):
    return driver.execute_script("return document.activeElement.id || document.activeElement.name")


def keys(driver, *sequence):
    from selenium.webdriver.common.action_chains import ActionChains
    ActionChains(driver).send_keys(*sequence).perform()


def clear_field(driver):
    """Empties the focused field as a user does: select all, then Backspace."""
    from selenium.webdriver.common.action_chains import ActionChains
    ActionChains(driver).key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).send_keys(
        Keys.BACKSPACE).perform()


def box_says(driver, text, key):
    """The message box is open with `text`, holds the focus, and closes on `key`."""
    WebDriverWait(driver, HANG_LIMIT).until(lambda d: d.find_element(By.ID, "messageBox").get_property("open"))
    assert driver.find_element(By.ID, "messageText").get_property("textContent") == text.replace("\r", "\n")
    assert active_id(driver) == "messageOk"
    keys(driver, Keys.TAB)
    assert driver.find_element(By.ID, "messageBox").get_property("open")  # the focus stays in the box
    keys(driver, key)
    WebDriverWait(driver, HANG_LIMIT).until(lambda d: not d.find_element(By.ID, "messageBox").get_property("open"))


def test_every_check_in_order_with_the_keyboard_alone(page):
    assert active_id(page) == "txtInput1"
    # Tab order: the raw score, the four groups (one stop each), the notes, Compute, Clear Data.
    order = []
    for _ in range(7):
        keys(page, Keys.TAB)
        order.append(active_id(page))
    assert order == ["want_summary", "Interval_reqd", "Age_group", "Gender_Group", "memoComments",
                     "cmdCompute", "btnclearData"]
    outline = page.execute_script("return getComputedStyle(document.activeElement).outlineStyle")
    assert outline != "none"  # the focus is visible
    from selenium.webdriver.common.action_chains import ActionChains
    ActionChains(page).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
    assert active_id(page) == "cmdCompute"
    keys(page, Keys.ENTER)
    box_says(page, AGE_MESSAGE, Keys.ESCAPE)
    assert active_id(page) == "txtInput1"
    keys(page, Keys.TAB, Keys.TAB, Keys.TAB, Keys.SPACE)  # 16 - 34 years
    keys(page, Keys.TAB, Keys.TAB, Keys.TAB, Keys.ENTER)
    box_says(page, GENDER_MESSAGE, Keys.ENTER)
    assert active_id(page) == "txtInput1"
    keys(page, Keys.TAB, Keys.TAB, Keys.TAB, Keys.TAB, Keys.SPACE)  # Female
    keys(page, Keys.TAB, Keys.TAB, Keys.ENTER)  # an empty raw score: nothing is said
    assert not page.find_element(By.ID, "messageBox").get_property("open")
    assert active_id(page) == "txtInput1" and page.find_element(By.ID, "memoResults").get_property("value") == ""
    keys(page, "a")  # refused as it is typed
    box_says(page, KEY_MESSAGE, Keys.ENTER)
    raw = page.find_element(By.ID, "txtInput1")
    assert raw.get_property("value") == "" and active_id(page) == "txtInput1"
    keys(page, "1.2.3")
    keys(page, *[Keys.TAB] * 6, Keys.ENTER)
    box_says(page, "INPUT ERROR\r(  " + RAW_LABEL + "  1.2.3  )\r\rEnter numeric data only.", Keys.ENTER)
    clear_field(page)
    keys(page, "4")
    keys(page, *[Keys.TAB] * 6, Keys.ENTER)
    box_says(page, "INPUT ERROR\r(  " + RAW_LABEL + "  4.000  )\rThe valid range for raw scores on "
             "the Voksian Scale (VOKS) is from  5 to 25  ", Keys.ESCAPE)
    clear_field(page)
    keys(page, "1234567")
    box_says(page, LENGTH_MESSAGE, Keys.ENTER)
    assert raw.get_property("value") == "123456"
    clear_field(page)
    keys(page, "12,5")  # a comma becomes a point
    assert raw.get_property("value") == "12.5"
    keys(page, *[Keys.TAB] * 6, Keys.ENTER)
    assert "VOKS                             12 " in page.find_element(By.ID, "memoResults").get_property("value")
    # Clear Data by Enter on the focused button empties the fields.
    keys(page, Keys.TAB, Keys.ENTER)
    assert raw.get_property("value") == "" and active_id(page) == "txtInput1"


GERMAN_OPTIONS = [("encoding", "cp1252"), ("map_id", "ID"), ("map_gender", "Sex"), ("map_age", "Age"),
                  ("map_raw_score", "VOKS total")]


def test_a_study_file_is_scored_as_quillon_batch_scores_it(page, tmp_path):
    study = tmp_path / "german_export.csv"
    shutil.copy(GERMAN, study)
    # A file dropped on the page is taken as one chosen.
    page.execute_script("""
      const data = new DataTransfer();
      data.items.add(new File(['gender;age_band;raw_score\\nf;16-34;12\\n'], 'dropped.csv'));
      document.getElementById('dropZone').dispatchEvent(new DragEvent('drop', {dataTransfer: data}));""")
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "dropped.csv: 3 columns (semicolon, UTF-8)"
                                  in d.find_element(By.ID, "csvHeader").text)
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "german_export.csv" in d.find_element(By.ID, "csvHeader").text)
    from selenium.webdriver.support.ui import Select
    Select(page.find_element(By.ID, "optEncoding")).select_by_value("cp1252")
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "Windows-1252" in d.find_element(By.ID, "csvHeader").text
                                  or "cp1252" in d.find_element(By.ID, "csvHeader").text.lower())
    for field, column in [("id", "ID"), ("gender", "Sex"), ("age", "Age"), ("raw_score", "VOKS total")]:
        Select(page.find_element(By.ID, f"map_{field}")).select_by_value(column)
    page.find_element(By.ID, "optFemale").send_keys("w,Frau,weiblich,1")
    page.find_element(By.ID, "optMale").send_keys("Mann,männlich,2")
    page.find_element(By.ID, "optReport").click()
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#csvDownloads a"))
    for link in page.find_elements(By.CSS_SELECTOR, "#csvDownloads a"):
        link.click()
    scored = downloaded(page, "german_export-scored.csv")
    reports = downloaded(page, "german_export-reports.txt")
    tool = subprocess.run([BATCH, str(study), "--encoding", "cp1252", "--map", "id=ID", "--map",
                           "gender=Sex", "--map", "age=Age", "--map", "raw_score=VOKS total",
                           "--female", "w,Frau,weiblich,1", "--male", "Mann,männlich,2", "-o",
                           str(tmp_path / "tool.csv"), "--report", str(tmp_path / "tool.txt")],
                          capture_output=True)
    assert tool.returncode == 1
    # The same bytes, but for a reason's hint, which names the form's field where the tool names
    # its option.
    page_hint = b"choose the file's encoding under Encoding: Windows-1252 for a file saved by Excel on Windows"
    assert b"see --encoding" not in scored
    assert scored == (tmp_path / "tool.csv").read_bytes().replace(b"see --encoding", page_hint)
    assert reports == (tmp_path / "tool.txt").read_bytes().replace(b"see --encoding", page_hint)
    # The tool's summary line is the page's status, and a refused row carries the same reason.
    summary = tool.stderr.decode().split(": ", 2)[2].strip()
    assert summary in page.find_element(By.ID, "csvStatus").text
    assert all(url == "file://" + PAGE or url.startswith("blob:") for url in requests_seen(page))


# A study of many pieces, which the worker's core cuts and its helpers score (where the machine has
# the processors for them) and the core takes back in order: each twist of pieces_study.py gives
# quillon-batch's bytes and words, and a file the tool cannot score is not scored, with its line.
@pytest.mark.parametrize("case", ["twists", "open-quote"])
def test_a_study_of_many_pieces_is_scored_as_quillon_batch_scores_it(page, tmp_path, case):
    sys.path.insert(0, HERE)
    import pieces_study
    study = tmp_path / "pieces.csv"
    pieces_study.write(study, case)
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "pieces.csv" in d.find_element(By.ID, "csvHeader").text)
    page.find_element(By.ID, "optKeep").click()
    status = page.execute_async_script("""
      const done = arguments[arguments.length - 1];
      window.quillon.scoreFile().then((m) => done(m.status));""")
    tool = subprocess.run([BATCH, str(study), "--keep-columns", "-o", str(tmp_path / "tool.csv")],
                          capture_output=True)
    assert status == tool.returncode == (1 if case == "twists" else 2)
    # The tool's lines, without its name and the file's, in the page's words.
    said = page.find_element(By.ID, "csvStatus").text
    for line in tool.stderr.decode().splitlines():
        line = line.replace(f"quillon-batch: {study}: ", "").replace("quillon-batch: ", "")
        assert line.replace("(see --encoding)", "(choose the file's encoding under Encoding: Windows-1252 "
                            "for a file saved by Excel on Windows)") in said
    if case == "twists":
        assert offered_bytes(page, "pieces-scored.csv") == (tmp_path / "tool.csv").read_bytes()
    else:
        assert page.find_elements(By.CSS_SELECTOR, "#csvDownloads a") == []


# The hard cases every front end must answer alike (tests/cases/hard_cases_test.py says how the
# table reads), through the page's study part with the study's codes typed into its form.
def test_every_hard_case_as_quillon_batch_answers_it(page, tmp_path):
    sys.path.insert(0, os.path.join(ROOT, "tests", "cases"))
    import hard_cases
    table = hard_cases.rows()
    study = tmp_path / "hard.csv"
    hard_cases.write_inputs(study)
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "hard.csv" in d.find_element(By.ID, "csvHeader").text)
    from selenium.webdriver.support.ui import Select
    Select(page.find_element(By.ID, "map_id")).select_by_value("case")
    for field, codes in [("optFemale", "w,Frau"), ("optMale", "Mann,2"), ("optBand1", "1"),
                         ("optBand2", "2"), ("optBand3", "3"), ("optNa", "999,-99")]:
        page.find_element(By.ID, field).send_keys(codes)
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#csvDownloads a"))
    page.find_element(By.CSS_SELECTOR, "#csvDownloads a").click()
    got = list(csv.DictReader(io.StringIO(downloaded(page, "hard-scored.csv").decode("utf-8"))))
    assert [g["id"] for g in got] == [c["case"] for c in table]
    for g, c in zip(got, table):
        assert [g[k] for k in hard_cases.OUTPUTS] == [c["out_" + k] for k in hard_cases.OUTPUTS], c["case"]


# At the ends of each cell's scale: the page's SVG replays the very shapes the desktop program lays
# out (its chart_shapes_dump, given the widths the page measured), every number at its place.
@pytest.mark.skipif("QUILLON_CHART_SHAPES" not in os.environ, reason="run by ctest, which builds the dump")
def test_the_charts_at_the_scales_ends_are_the_desktops_shapes(page):
    import json
    import xml.etree.ElementTree as ET
    ns = "{http://www.w3.org/2000/svg}"
    for gender in (0, 1):
        for band in (0, 1, 2):
            for score in (5, 25):
                chart = page.execute_script(
                    "return window.quillon.compute({age: arguments[0], gender: arguments[1], interval: 0,"
                    " summary: 0, raw: String(arguments[2]), notes: []}).chart;", band, gender, score)
                shapes = page.execute_script("return window.quillon.chartShapes(arguments[0]);", chart)
                texts = {s["text"]: s for s in shapes["shapes"] if s["kind"] == "text"}
                widths = [texts[chart[k]]["w"] - 2 for k in ("lowerText", "upperText", "prText")]
                desktop = subprocess.run([os.environ["QUILLON_CHART_SHAPES"], str(gender), str(band), str(score),
                                          "95", *map(repr, widths)], capture_output=True, check=True)
                assert json.loads(desktop.stdout) == shapes, (gender, band, score)
                # The SVG: each number where its shape says, each bar and the band at their boxes.
                svg = ET.fromstring(page.execute_script("return window.quillon.chartSvg(arguments[0]);", chart))
                drawn = {(e.text, float(e.get("x")), float(e.get("y"))) for e in svg.iter(ns + "text")}
                for s in shapes["shapes"]:
                    if s["kind"] == "text":
                        x = {"left": s["x"], "centre": s["x"] + s["w"] / 2, "right": s["x"] + s["w"]}[s["align"]]
                        if s["vertical"]:
                            x = s["x"] + s["w"] / 2
                        assert (s["text"], x, s["y"] + s["h"] / 2) in drawn, s
                rects = {tuple(float(e.get(a)) for a in ("x", "y", "width", "height")) for e in svg.iter(ns + "rect")}
                for s in shapes["shapes"]:
                    if s["kind"] == "rect":
                        assert (s["x"], s["y"], s["w"], s["h"]) in rects, s


def run_axe(driver):
    driver.execute_script(open(AXE, encoding="utf-8").read())
    result = driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {resultTypes: ['violations']}).then(r => done(r.violations.map("
        "v => [v.id, v.impact, v.nodes.map(n => n.target.join(' '))])));")
    return result


@chromium_only
@pytest.mark.parametrize("scheme", ["light", "dark"])
def test_axe_core_finds_no_violation(page, tmp_path, scheme):
    page.execute_cdp_cmd("Emulation.setEmulatedMedia",
                         {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
    assert page.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches") == (scheme == "dark")
    # Every part shown: a report and its chart, a study file's options, a message box.
    choose(page, "Age_group", 1)
    choose(page, "Gender_Group", 1)
    page.find_element(By.ID, "txtInput1").send_keys("14")
    page.find_element(By.ID, "cmdCompute").click()
    study = tmp_path / "study.csv"
    study.write_text("gender,age_band,raw_score\nf,16-34,12\n")
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_element(By.ID, "map_id"))
    assert run_axe(page) == []
    page.find_element(By.ID, "txtInput1").send_keys("x")
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_element(By.ID, "messageBox").get_property("open"))
    assert run_axe(page) == []


def test_at_200_percent_zoom_nothing_is_cut(zoom):
    # 200% zoom on a 1280-pixel window lays the page out in 640 CSS pixels.
    page = zoom.at(640, 2)
    choose(page, "Age_group", 0)
    choose(page, "Gender_Group", 0)
    page.find_element(By.ID, "txtInput1").send_keys("12")
    page.find_element(By.ID, "cmdCompute").click()
    overflow = page.execute_script("""
      const wide = [];
      for (const e of document.querySelectorAll('label, legend, button, h1, h2, p, fieldset, select'))
        if (e.offsetParent && e.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
          wide.push(e.id || e.textContent.trim().slice(0, 30));
      return [document.documentElement.scrollWidth, document.documentElement.clientWidth, wide];""")
    assert overflow[0] <= overflow[1] and overflow[2] == [], overflow
    # The report's lines are wider than the box here: it scrolls, with its scroll bar in sight,
    # and the status line gives the rank with its interval.
    box = page.execute_script("""
      const r = document.getElementById('memoResults');
      return [r.scrollWidth, r.clientWidth, r.offsetHeight - r.clientHeight];""")
    assert box[0] > box[1] and box[2] > 0, box
    assert page.find_element(By.ID, "resultsStatus").text == \
        "Report added: percentile rank 49, 95% interval 45.0 to 53.8."


@pytest.mark.parametrize("content,shown", [
    (b"$FL2@(#) SPSS DATA FILE" + b" " * 200, "this is an SPSS data file (.sav, .zsav), not a CSV file: the page "
     "scores CSV files, and quillon-batch reads this file as it is"),
    ("gender,Größe,raw_score\nf,1,12\n".encode("cp1252"), "choose the file's encoding under Encoding, "
     "Windows-1252 for a file saved by Excel on Windows"),
])
def test_the_study_part_says_what_a_file_is_in_the_pages_words(page, tmp_path, content, shown):
    study = tmp_path / "study.csv"
    study.write_bytes(content)
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: shown in d.find_element(By.ID, "csvHeader").text)


def test_a_long_header_name_keeps_the_page_its_width_and_messages_name_the_form(page, tmp_path):
    study = tmp_path / "wide.csv"
    study.write_text("gender,age_band," + "x" * 20000 + "\nf,16-34,12\n")
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.ID, "map_id"))
    width = page.execute_script("return [document.documentElement.scrollWidth, document.documentElement.clientWidth];")
    assert width[0] <= width[1], width
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "could not be scored" in d.find_element(By.ID, "csvStatus").text)
    status = page.find_element(By.ID, "csvStatus").text
    assert "choose the columns for other names under Columns" in status and "--map" not in status, status


# Text that arrives other than by a plain key passes the same key rules: typed with AltGr (an
# insertion with no key of its own), pasted, dropped.
@pytest.mark.parametrize("how,text,kept,warned", [
    ("type", "@", "1", True),      # AltGr+Q on a German keyboard
    ("type", "€", "1", True),
    ("paste", "2a", "1", True),
    ("paste", "2,5", "12.5", False),  # a comma becomes a point
    ("drop", "x", "1", True),
    ("paste", "2345678", "123456", True),  # longer than the field: the length warning
])
def test_inserted_text_passes_the_key_rules(page, how, text, kept, warned):
    raw = page.find_element(By.ID, "txtInput1")
    raw.click()
    keys(page, "1")
    if how == "type" and ENGINE == "webkit":
        page.execute_script("""
          window.keysSeen = [];
          window.addEventListener('keydown', (e) => window.keysSeen.push(e.key), true);""")
        type_with_altgr(page, {"@": "q", "€": "e"}[text])
        WebDriverWait(page, HANG_LIMIT).until(lambda d: text in d.execute_script("return window.keysSeen"))
    elif how == "type":  # an insertion with no key of its own, as AltGr gives it on Windows
        page.execute_cdp_cmd("Input.insertText", {"text": text})
    else:
        page.execute_script("""
          const [field, text, kind] = arguments;
          const data = new DataTransfer();
          data.setData('text/plain', text);
          const at = field.value.length;
          field.dispatchEvent(new InputEvent('beforeinput', {inputType: kind, data: text, dataTransfer: data, bubbles: true, cancelable: true}));
          field.setRangeText(text, at, at, 'end');
          field.dispatchEvent(new InputEvent('input', {inputType: kind, data: text, dataTransfer: data, bubbles: true}));
        """, raw, text, "insertFromPaste" if how == "paste" else "insertFromDrop")
    if warned:
        message = LENGTH_MESSAGE if len(text) > 5 else KEY_MESSAGE
        box_says(page, message, Keys.ENTER)
    assert raw.get_property("value") == kept
    assert not page.find_element(By.ID, "messageBox").get_property("open")


def test_a_worker_that_fails_is_ended_and_the_page_is_ready_again(page, tmp_path):
    # The core's start fails inside the worker, as an abort or out of memory would: a rejected
    # promise in its asynchronous message handler, which no error event reports.
    page.execute_script("""
      const script = document.getElementById('quillonWorker');
      script.textContent = 'const RealCore = QuillonCore; QuillonCore = (o) => RealCore(o).then(' +
        '() => { throw new Error("forced abort"); });\\n' + script.textContent;""")
    study = tmp_path / "study.csv"
    study.write_text("gender,age_band,raw_score\nf,16-34,12\n")
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.ID, "map_id"))
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(
        lambda d: "The file could not be scored: the page's worker stopped: forced abort"
        in d.find_element(By.ID, "csvStatus").text)
    assert page.find_element(By.ID, "cmdScoreCsv").is_enabled()
    assert page.find_elements(By.CSS_SELECTOR, "#csvDownloads a") == []


def test_a_new_file_withdraws_the_last_runs_downloads(page, tmp_path):
    first, second = tmp_path / "first.csv", tmp_path / "second.csv"
    for study in (first, second):
        study.write_text("gender,age_band,raw_score\nf,16-34,12\n")
    page.find_element(By.ID, "csvFile").send_keys(str(first))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.ID, "map_id"))
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.CSS_SELECTOR, "#csvDownloads a"))
    link = page.find_element(By.CSS_SELECTOR, "#csvDownloads a").get_attribute("href")
    # (The page's security policy forbids it to fetch even its own blob: links, so the test
    # watches the revocations.)
    page.execute_script("""
      window.revoked = [];
      const revoke = URL.revokeObjectURL;
      URL.revokeObjectURL = (url) => { window.revoked.push(url); revoke(url); };""")
    page.find_element(By.ID, "csvFile").send_keys(str(second))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "second.csv" in d.find_element(By.ID, "csvHeader").text)
    assert page.find_elements(By.CSS_SELECTOR, "#csvDownloads a") == []
    # The browser no longer holds the first file's data: not under its link, not for scripts.
    assert page.execute_script("return window.revoked") == [link]
    assert not page.execute_script("return window.quillon.offered.has('first-scored.csv')")


def test_a_file_that_cannot_be_scored_says_why_and_offers_nothing(page, tmp_path):
    study = tmp_path / "no-scores.csv"
    study.write_text("gender,age_band\nf,16-34\n")
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.ID, "map_id"))
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "could not be scored" in d.find_element(By.ID, "csvStatus").text)
    assert "the header row lacks the column(s) raw_score" in page.find_element(By.ID, "csvStatus").text
    assert page.find_elements(By.CSS_SELECTOR, "#csvDownloads a") == []
    assert page.find_element(By.ID, "cmdScoreCsv").is_enabled()


def test_a_code_given_twice_is_named_by_the_forms_labels(page, tmp_path):
    study = tmp_path / "study.csv"
    study.write_text("gender,age_band,raw_score\nf,16-34,12\n")
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.ID, "map_id"))
    page.find_element(By.ID, "optFemale").send_keys("w,2")
    page.find_element(By.ID, "optMale").send_keys("Mann,2")
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "could not be scored" in d.find_element(By.ID, "csvStatus").text)
    # The page's own words alone: no program's name, no file's stand-in.
    assert page.find_element(By.ID, "csvStatus").text == (
        'The file could not be scored. the code "2" is given for both the Female codes and the Male codes')
    assert page.find_elements(By.CSS_SELECTOR, "#csvDownloads a") == []


def test_notes_are_cut_at_250_characters_and_read_as_the_box_wraps_them(page):
    notes = page.find_element(By.ID, "memoComments")
    notes.send_keys("x" * 249, "yz")
    assert notes.get_property("value") == "x" * 249 + "y"
    page.execute_script("arguments[0].value = ''", notes)
    words = " ".join(["word"] * 40)  # wider than the box
    notes.send_keys(words)
    choose(page, "Age_group", 0)
    choose(page, "Gender_Group", 0)
    page.find_element(By.ID, "txtInput1").send_keys("12")
    page.find_element(By.ID, "cmdCompute").click()
    report = page.find_element(By.ID, "memoResults").get_property("value").split("\n")
    start = next(i for i, line in enumerate(report) if line.startswith(" User's Notes: "))
    block = [report[start][len(" User's Notes: "):]]
    for line in report[start + 1:]:
        if not line.startswith(" " * 15) or line.strip() == "":
            break
        block.append(line[15:])
    assert len(block) > 1
    assert "".join(block) == words


# A 250-character note gives the same results.txt bytes at any zoom and window width: its lines
# are the desktop's, 89 characters of its box wide (the literal lines below).
NOTE = " ".join(f"word{n:05d}" for n in range(1, 26)) + "."
NOTE_BLOCK = [" User's Notes: " + " ".join(f"word{n:05d}" for n in range(1, 10)) + " ",
              " " * 15 + " ".join(f"word{n:05d}" for n in range(10, 19)) + " ",
              " " * 15 + " ".join(f"word{n:05d}" for n in range(19, 26)) + "."]


def test_a_long_note_gives_the_same_bytes_at_every_zoom_and_width(zoom):
    assert len(NOTE) == 250
    saved = []
    for width, scale in [(1280, 1), (800, 1), (640, 2), (480, 2)]:
        page = zoom.at(width, scale)
        page.find_element(By.ID, "cmdClearResults").click()
        notes = page.find_element(By.ID, "memoComments")
        page.execute_script("arguments[0].value = ''", notes)
        notes.send_keys(NOTE)
        choose(page, "Age_group", 0)
        choose(page, "Gender_Group", 0)
        raw = page.find_element(By.ID, "txtInput1")
        page.execute_script("arguments[0].value = ''", raw)
        raw.send_keys("12")
        page.find_element(By.ID, "cmdCompute").click()
        WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_element(By.ID, "memoResults").get_property("value"))
        saved.append(page.execute_script("return window.quillon.resultsFileText();"))
    assert all(s == saved[0] for s in saved), saved
    lines = saved[0].split("\r\n")
    start = lines.index(NOTE_BLOCK[0])
    assert lines[start:start + 3] == NOTE_BLOCK


def test_a_large_file_shows_its_progress_and_the_page_stays_responsive(page, tmp_path):
    study = tmp_path / "large.csv"
    with open(study, "w") as f:
        f.write("id,gender,age_band,raw_score\n")
        for i in range(80_000):
            f.write(f"P{i},{'fm'[i % 2]},{['16-34', '35-54', '55+'][i % 3]},{5 + i % 21}\n")
    assert study.stat().st_size > 1 << 20
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: d.find_elements(By.ID, "map_id"))
    shown, ticks, status = page.execute_async_script("""
      const done = arguments[arguments.length - 1];
      const bar = document.getElementById('csvProgress');
      let shown = false, ticks = 0;
      new MutationObserver(() => { shown = shown || !bar.hidden; }).observe(bar,
        {attributes: true, attributeFilter: ['hidden', 'value']});
      // The main thread keeps running while the worker scores.
      const timer = setInterval(() => ++ticks, 1);
      window.quillon.scoreFile().then(m => { clearInterval(timer); done([shown, ticks, m.status]); });""")
    assert shown and status == 0
    assert ticks > 0
    assert len(page.find_elements(By.CSS_SELECTOR, "#csvDownloads a")) == 1


def test_enter_released_after_the_box_closed_opens_nothing(page):
    """The Enter that closes the length message can be released in the field before the box's
    close event has cut the text (a task later): the release must not open the box again. The
    script closes the box and delivers the release in one go, as a late key-up does."""
    box_open = lambda d: d.find_element(By.ID, "messageBox").get_property("open")
    field = page.find_element(By.ID, "txtInput1")
    field.send_keys("1234567")
    WebDriverWait(page, HANG_LIMIT).until(box_open)
    assert page.execute_script("""
      document.getElementById("messageBox").close();
      const field = document.getElementById("txtInput1");
      field.focus();
      field.dispatchEvent(new KeyboardEvent("keyup", {key: "Enter", code: "Enter", bubbles: true}));
      return field.value;""") == "1234567"
    assert not box_open(page)
    WebDriverWait(page, HANG_LIMIT).until(lambda d: field.get_property("value") == "123456")
    assert not box_open(page)


# The three cases whose sheets are checked in (tests/sheet/sheet_cases.h), as the worksheet's
# choices: age group, gender, interval and summary items, raw score, the note's lines.
SHEET_CASES = [
    ("female-35-54-17-95-notes.pdf", 1, 0, 0, 0, "17",
     ["Seen at the clinic; Müller, follow-up in 3 months", "Nächster Termin: März"]),
    ("male-16-34-12-90.pdf", 0, 1, 1, 0, "12", []),
    ("male-55-25-95-summary.pdf", 2, 1, 0, 1, "25", []),
    # A note the standard fonts cannot show: the page's own copies of the fallback fonts.
    ("male-16-34-12-90-hebrew-chinese.pdf", 0, 1, 1, 0, "12", ["שלום עולם", "病人情况稳定"]),
]
# The sheets' time and paper: the clock and the language fixed before the Computes.
FIXED_CLOCK = """
  const Real = Date;
  window.Date = class extends Real {
    constructor(...a) { if (a.length) super(...a); else super(2026, 11, 30, 23, 50); }
  };
  Object.defineProperty(navigator, 'language', { get: () => 'de-DE' });
"""


def offered_bytes(driver, name):
    import base64
    data = driver.execute_async_script("""
      const [name, done] = arguments;
      window.quillon.offered.get(name).arrayBuffer().then((b) => {
        let text = ''; for (const x of new Uint8Array(b)) text += String.fromCharCode(x);
        done(btoa(text));
      });""", name)
    return base64.b64decode(data)


def test_the_case_sheets_are_the_checked_in_bytes(page):
    page.execute_script(FIXED_CLOCK)
    button = page.find_element(By.ID, "cmdSaveCaseSheet")
    assert button.text == "Save case sheet (PDF)" and not button.is_enabled()
    for name, age, gender, interval, summary, raw, notes in SHEET_CASES:
        choose(page, "Age_group", age)
        choose(page, "Gender_Group", gender)
        choose(page, "Interval_reqd", interval)
        choose(page, "want_summary", summary)
        page.find_element(By.ID, "btnclearData").click()
        page.find_element(By.ID, "txtInput1").send_keys(raw)
        page.execute_script("document.getElementById('memoComments').value = arguments[0];", "\n".join(notes))
        page.find_element(By.ID, "cmdCompute").click()
        page.execute_script("window.quillon.offered.delete('case-sheet.pdf')")
        button.click()
        WebDriverWait(page, HANG_LIMIT).until(
            lambda d: d.execute_script("return window.quillon.offered.has('case-sheet.pdf')"))
        expected = open(os.path.join(ROOT, "tests", "sheet", "expected", name), "rb").read()
        assert offered_bytes(page, "case-sheet.pdf") == expected, name
    page.find_element(By.ID, "cmdClearResults").click()
    assert not button.is_enabled()


def test_a_studys_case_sheets_are_quillon_batchs(page, tmp_path):
    # The study of tests/batch/case_sheets_test.py: three sheets and the closing page.
    study = tmp_path / "study.csv"
    study.write_bytes("id,gender,age_band,raw_score,level,notes\r\n"
                      "P-01,female,35-54,17,95,\"Seen at the clinic; Müller, follow-up in 3 months\n"
                      "Nächster Termin: März\"\r\nP-02,male,16-34,12,90,\r\nP-03,x,16-34,12,90,\r\n"
                      "P-04,male,55+,25,95,\r\nP-05,male,16-34,12,90,\"שלום עולם\n病人情况稳定\"\r\n".encode())
    page.execute_script(FIXED_CLOCK)
    page.find_element(By.ID, "csvFile").send_keys(str(study))
    WebDriverWait(page, HANG_LIMIT).until(lambda d: "study.csv" in d.find_element(By.ID, "csvHeader").text)
    box = page.find_element(By.ID, "optCaseSheets")
    box.click()
    WebDriverWait(page, HANG_LIMIT).until(lambda d: box.is_selected())
    page.find_element(By.ID, "cmdScoreCsv").click()
    WebDriverWait(page, HANG_LIMIT).until(
        lambda d: d.execute_script("return window.quillon.offered.has('study-case-sheets.pdf')"))
    sheets = offered_bytes(page, "study-case-sheets.pdf")
    expected = open(os.path.join(ROOT, "tests", "sheet", "expected", "study-sheets.pdf"), "rb").read()
    assert sheets == expected
