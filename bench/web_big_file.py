#!/usr/bin/python3
"""A large study file in the page, in Debian's headless Chromium through Selenium: the time from
the click to the downloads being offered, and the browser's peak memory while it works (the
proportional set size of all its processes together, sampled every 50 ms from /proc), then what
it holds once the run has ended (the outputs are kept for their downloads).

Usage: bench/web_big_file.py [PAGE] [MEGABYTES] [--report]
  (default build/web/quillon.html and 200 MB; --report asks for a report for every row)
"""
import os
import sys
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def browser_memory():
    """The browser's processes' proportional set size together (shared pages counted once), in
    MiB."""
    total = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read()
            if b"chromium" not in command or b"chromedriver" in command:
                continue
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
        except OSError:
            continue
    return total / 2**20


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    page = os.path.realpath(args[0] if args else "build/web/quillon.html")
    megabytes = int(args[1]) if len(args) > 1 else 200
    with_report = "--report" in sys.argv
    folder = tempfile.mkdtemp()
    study = os.path.join(folder, "big.csv")
    with open(study, "w") as f:
        f.write("id,gender,age_band,raw_score\n")
        block = "P000001,f,16-34,12\nP000002,m,55+,25\nP000003,f,35-54,17\n" * 10000
        while f.tell() < megabytes * 2**20:
            f.write(block)
    rows = sum(1 for _ in open(study)) - 1
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.get("file://" + page)
        WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready"))
        driver.find_element(By.ID, "csvFile").send_keys(study)
        WebDriverWait(driver, 60).until(lambda d: d.find_elements(By.ID, "map_id"))
        if with_report:
            driver.find_element(By.ID, "optReport").click()
        before = browser_memory()
        peak = [before]
        done = threading.Event()

        def sample():
            while not done.is_set():
                peak[0] = max(peak[0], browser_memory())
                time.sleep(0.05)
        sampler = threading.Thread(target=sample)
        sampler.start()
        started = time.monotonic()
        driver.find_element(By.ID, "cmdScoreCsv").click()
        WebDriverWait(driver, 3600).until(
            lambda d: d.find_elements(By.CSS_SELECTOR, "#csvDownloads a")
            or "could not be scored" in d.find_element(By.ID, "csvStatus").text)
        seconds = time.monotonic() - started
        done.set()
        sampler.join()
        time.sleep(2)
        after = browser_memory()
        print(f"{os.path.getsize(study) / 2**20:.0f} MB, {rows:,} rows{' with reports' if with_report else ''}: "
              f"{seconds:.1f} s; browser memory {before:.0f} MiB before, peak {peak[0]:.0f} MiB, "
              f"{after:.0f} MiB after; status: {driver.find_element(By.ID, 'csvStatus').text[:80]}")
    finally:
        driver.quit()
        os.remove(study)


if __name__ == "__main__":
    main()
