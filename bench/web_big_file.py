#!/usr/bin/python3
"""A large study file in the page, in one browser engine: the time from the click to the downloads
being offered (by the page's own clock), and the browser's peak memory while it works (the proportional set size of all its
processes together, shared pages counted once, sampled every 50 ms from /proc), then what it holds
once the run has ended (the outputs are kept for their downloads), and once another file is chosen
(which withdraws them).

Chromium and WebKitGTK (MiniBrowser, under Xvfb) are driven by Selenium; Firefox ESR, which has
no WebDriver of Debian's, by puppeteer-core over WebDriver BiDi (web_big_file_firefox.mjs).

Usage: bench/web_big_file.py [PAGE] [MEGABYTES] [--rows=N] [--report] [--engine=chromium|webkit|firefox]
                             [--batch=QUILLON_BATCH]
  (default build/web/quillon.html and 200 MB; --rows gives the size in rows instead; --report
  asks for a report for every row; webkit wants a display: run it under xvfb-run -a; --batch
  times quillon-batch on the same file too, the median of five runs, and gives the ratio)
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
HANG_LIMIT = 3600

# The processes of each engine, told by their command lines.
PROCESSES = {
    "chromium": (b"chromium", b"chromedriver"),
    "webkit": (b"webkit2gtk-4.1/", b"WebKitWebDriver"),
    "firefox": (b"firefox-esr", b"node"),
}


def browser_memory(engine):
    """The engine's processes' proportional set size together, in MiB."""
    wanted, unwanted = PROCESSES[engine]
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            if wanted not in command or unwanted in command:
                continue
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            continue
    return total / 2**20


class Sampler:
    """The peak of the engine's memory, sampled in a thread between start() and stop()."""

    def __init__(self, engine):
        self.engine, self.peak, self.done = engine, 0.0, threading.Event()
        self.thread = threading.Thread(target=self.run)

    def run(self):
        while not self.done.is_set():
            self.peak = max(self.peak, browser_memory(self.engine))
            time.sleep(0.05)

    def start(self):
        self.thread.start()

    def stop(self):
        self.done.set()
        self.thread.join()


def selenium_driver(engine):
    from selenium import webdriver
    if engine == "webkit":
        from selenium.webdriver.webkitgtk.options import Options
        options = Options()
        options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
        options.add_argument("--automation")
        return webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def run_selenium(engine, page, study, with_report):
    """Scores the study in the page; answers (before, peak, after, withdrawn, seconds, status):
    the memory before the run, at its peak, after it with the downloads offered, and once
    another file is chosen."""
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import WebDriverWait
    driver = selenium_driver(engine)
    try:
        driver.get("file://" + page)
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready"))
        driver.find_element(By.ID, "csvFile").send_keys(study)
        WebDriverWait(driver, 60).until(lambda d: d.find_elements(By.ID, "map_id"))
        if with_report:
            driver.find_element(By.ID, "optReport").click()
        before = browser_memory(engine)
        sampler = Sampler(engine)
        sampler.start()
        driver.execute_script(CLOCK)
        driver.find_element(By.ID, "cmdScoreCsv").click()
        WebDriverWait(driver, HANG_LIMIT, poll_frequency=0.02).until(
            lambda d: d.execute_script("return window.benchSeconds") is not None)
        seconds = driver.execute_script("return window.benchSeconds")
        sampler.stop()
        time.sleep(2)
        after = browser_memory(engine)
        status = driver.find_element(By.ID, "csvStatus").text
        # Another file chosen: the page withdraws the run's downloads.
        driver.find_element(By.ID, "csvFile").send_keys(small_study(study))
        WebDriverWait(driver, 60).until(lambda d: "small.csv" in d.find_element(By.ID, "csvHeader").text)
        time.sleep(3)
        return before, sampler.peak, after, browser_memory(engine), seconds, status
    finally:
        driver.quit()


# The page's own clock, from the click to the downloads offered (or the failure said): what the
# user waits for, without the driver's round trips.
CLOCK = """
  window.benchSeconds = null;
  let clicked = null;
  document.getElementById('cmdScoreCsv').addEventListener('click', () => { clicked = performance.now(); },
    {capture: true, once: true});
  new MutationObserver((_, observer) => {
    if (clicked === null) return;
    if (document.querySelector('#csvDownloads a')
        || document.getElementById('csvStatus').textContent.includes('could not be scored')) {
      window.benchSeconds = (performance.now() - clicked) / 1000;
      observer.disconnect();
    }
  }).observe(document.body, {subtree: true, childList: true, characterData: true});
"""


def run_firefox(page, study, with_report):
    """The same through the Node driver, which says 'ready', then 'done SECONDS STATUS' when
    told to go, then 'withdrawn' once told to choose another file, then waits for its standard
    input to close."""
    driver = subprocess.Popen(["node", os.path.join(HERE, "web_big_file_firefox.mjs"), page, study,
                               "report" if with_report else "scored"],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                              env=dict(os.environ, NODE_PATH=os.path.join(HERE, "..", "tests", "web", "node_modules"),
                                       QUILLON_BENCH_CLOCK=CLOCK))
    try:
        assert driver.stdout.readline().strip() == "ready"
        before = browser_memory("firefox")
        sampler = Sampler("firefox")
        sampler.start()
        driver.stdin.write("go\n")
        driver.stdin.flush()
        _, seconds, status = driver.stdout.readline().strip().split(" ", 2)
        sampler.stop()
        time.sleep(2)
        after = browser_memory("firefox")
        driver.stdin.write(small_study(study) + "\n")
        driver.stdin.flush()
        assert driver.stdout.readline().strip() == "withdrawn"
        time.sleep(3)
        return before, sampler.peak, after, browser_memory("firefox"), float(seconds), status
    finally:
        driver.stdin.close()
        driver.wait(timeout=60)


def small_study(study):
    path = os.path.join(os.path.dirname(study), "small.csv")
    with open(path, "w") as f:
        f.write("gender,age_band,raw_score\nf,16-34,12\n")
    return path


def write_study(path, megabytes, rows):
    block_rows = ["P000001,f,16-34,12", "P000002,m,55+,25", "P000003,f,35-54,17"]
    with open(path, "w") as f:
        f.write("id,gender,age_band,raw_score\n")
        if rows:
            for i in range(rows):
                f.write(block_rows[i % 3] + "\n")
            return rows
        block = "\n".join(block_rows * 10000) + "\n"
        while f.tell() < megabytes * 2**20:
            f.write(block)
    return sum(1 for _ in open(path)) - 1


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    flags = dict(a[2:].split("=", 1) if "=" in a else (a[2:], "1") for a in sys.argv[1:] if a.startswith("--"))
    page = os.path.realpath(args[0] if args else "build/web/quillon.html")
    megabytes = int(args[1]) if len(args) > 1 else 200
    engine = flags.get("engine", "chromium")
    with_report = "report" in flags
    folder = tempfile.mkdtemp()
    study = os.path.join(folder, "big.csv")
    rows = write_study(study, megabytes, int(flags.get("rows", 0)))
    try:
        run = run_firefox if engine == "firefox" else lambda *a: run_selenium(engine, *a)
        before, peak, after, withdrawn, seconds, status = run(page, study, with_report)
        print(f"{engine}: {os.path.getsize(study) / 2**20:.0f} MB, {rows:,} rows"
              f"{' with reports' if with_report else ''}: {seconds:.2f} s; browser memory "
              f"{before:.0f} MiB before, peak {peak:.0f} MiB, {after:.0f} MiB after, {withdrawn:.0f} MiB "
              f"once another file is chosen; status: {status[:80]}")
        if "batch" in flags:
            import statistics
            out = os.path.join(folder, "scored.csv")
            extra = ["--report", os.path.join(folder, "reports.txt")] if with_report else []
            times = []
            for _ in range(5):
                start = time.monotonic()
                subprocess.run([flags["batch"], study, "-o", out, *extra], check=True)
                times.append(time.monotonic() - start)
            batch = statistics.median(times)
            print(f"quillon-batch on the same file: {batch:.2f} s; the page takes {seconds / batch:.2f} times that")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
