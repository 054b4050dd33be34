#!/usr/bin/python3
"""The browser page's figures, measured in Debian's headless Chromium through Selenium:

  - the size of the one file;
  - the time from the file's arrival (the navigation's responseEnd) to a usable Compute (the
    User Timing mark quillon-ready), median of fresh loads;
  - the worst Compute of all 252 cells, scores and levels (the core's Compute command alone, as the
    Compute button calls it), worst and median over the 252, per load;
  - 100,000 CSV rows scored in the page's worker, from the click to the download being offered
    (the file read, handed to the worker, scored by the core and handed back), median of runs.

Usage: bench/web_page_figures.py [PAGE]   (default build/web/quillon.html; scripts/build-web.sh)
"""
import os
import random
import statistics
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

LOADS = 11
RUNS = 5
ROWS = 100_000


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"]:
        options.add_argument(argument)
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def load(driver, page):
    driver.get("file://" + page)
    WebDriverWait(driver, 20).until(lambda d: d.execute_script("return document.body.dataset.ready"))


def main():
    page = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/web/quillon.html")
    print(f"file: {os.path.getsize(page):,} bytes ({os.path.getsize(page) / 1024:.0f} KiB)")
    driver = browser()
    try:
        ready, worst, median = [], [], []
        for _ in range(LOADS):
            load(driver, page)
            ready.append(driver.execute_script(
                "return performance.getEntriesByName('quillon-ready')[0].startTime -"
                " performance.getEntriesByType('navigation')[0].responseEnd"))
            times = driver.execute_script("""
              const times = [];
              for (let a = 0; a < 3; ++a) for (let g = 0; g < 2; ++g) for (let i = 0; i < 2; ++i)
                for (let s = 5; s <= 25; ++s) {
                  const t0 = performance.now();
                  window.quillon.compute({age: a, gender: g, interval: i, summary: 1,
                                          raw: String(s), notes: []});
                  times.push(performance.now() - t0);
                }
              return times;""")
            worst.append(max(times))
            median.append(statistics.median(times))
        print(f"file arrival to quillon-ready: median {statistics.median(ready):.1f} ms over {LOADS} "
              f"loads (min {min(ready):.1f}, max {max(ready):.1f})")
        print(f"Compute, worst of the 252 per load: median {statistics.median(worst):.2f} ms "
              f"(max {max(worst):.2f}); a typical Compute: {statistics.median(median):.2f} ms")

        with tempfile.TemporaryDirectory() as tmp:
            path = os.path.join(tmp, "study.csv")
            rng = random.Random(7)
            with open(path, "w") as f:
                f.write("id,gender,age_band,raw_score,level,notes\n")
                for i in range(ROWS):
                    f.write(f"P{i},{rng.choice(['f', 'm', 'female', 'male'])},"
                            f"{rng.choice(['16-34', '35-54', '55+'])},{rng.randint(5, 25)},"
                            f"{rng.choice([95, 90])},seen {i}\n")
            size = os.path.getsize(path)
            load(driver, page)
            driver.find_element(By.ID, "csvFile").send_keys(path)
            WebDriverWait(driver, 10).until(lambda d: d.find_elements(By.ID, "map_id"))
            wall, worker = [], []
            for _ in range(RUNS):
                total, inside, status = driver.execute_async_script("""
                  const done = arguments[arguments.length - 1];
                  const t0 = performance.now();
                  window.quillon.scoreFile().then(m => done([performance.now() - t0, m.milliseconds, m.status]));""")
                assert status == 0
                wall.append(total)
                worker.append(inside)
        print(f"{ROWS:,} CSV rows ({size / 1e6:.1f} MB): median "
              f"{statistics.median(wall) / 1000:.2f} s from the click to the download offered "
              f"({', '.join(f'{w / 1000:.2f}' for w in wall)}), of which the core "
              f"{statistics.median(worker) / 1000:.2f} s, over {RUNS} runs")
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
