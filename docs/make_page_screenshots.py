#!/usr/bin/python3
"""The page's screenshots in docs/, light and dark, as a clinician sees it after one Compute, in
each engine: Debian's headless Chromium and WebKitGTK's MiniBrowser (Selenium; WebKit wants a
display, and takes its dark scheme from GTK's theme), and Firefox ESR (puppeteer-core, in
page_screenshot_firefox.mjs; its scheme is a preference).

Usage: xvfb-run -a -s "-screen 0 1920x1600x24" docs/make_page_screenshots.py [PAGE] [ENGINE...]
  (default build/web/quillon.html, every engine)
"""
import os
import subprocess
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT = 1280, 1500


def one_case(driver):
    """The page after one Compute, as in every screenshot."""
    WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready"))
    driver.find_element(By.CSS_SELECTOR, 'input[name="Age_group"][value="0"]').click()
    driver.find_element(By.CSS_SELECTOR, 'input[name="Gender_Group"][value="0"]').click()
    driver.find_element(By.ID, "memoComments").send_keys("First visit; seen after sedation.")
    driver.find_element(By.ID, "txtInput1").send_keys("12")
    driver.find_element(By.ID, "cmdCompute").click()
    WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "memoResults").get_property("value"))


def chromium(page, scheme):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", f"--window-size={WIDTH},{HEIGHT}",
                     "--hide-scrollbars"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        driver.get("file://" + page)
        one_case(driver)
        driver.save_screenshot(os.path.join(HERE, f"web-chromium-{scheme}.png"))
    finally:
        driver.quit()


def webkit(page, scheme):
    from selenium.webdriver.webkitgtk.options import Options
    options = Options()
    options.binary_location = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"
    options.add_argument("--automation")
    os.environ["GTK_THEME"] = "Adwaita:dark" if scheme == "dark" else "Adwaita"
    driver = webdriver.WebKitGTK(executable_path="/usr/bin/WebKitWebDriver", options=options)
    try:
        driver.set_window_size(WIDTH, HEIGHT)
        driver.get("file://" + page)
        one_case(driver)
        assert driver.execute_script("return matchMedia('(prefers-color-scheme: dark)').matches") == (scheme == "dark")
        driver.save_screenshot(os.path.join(HERE, f"web-webkit-{scheme}.png"))
    finally:
        driver.quit()
        del os.environ["GTK_THEME"]


def firefox(page, scheme):
    modules = os.path.join(HERE, "..", "tests", "web", "node_modules")
    subprocess.run(["node", os.path.join(HERE, "page_screenshot_firefox.mjs"), page, scheme,
                    os.path.join(HERE, f"web-firefox-{scheme}.png"), str(WIDTH), str(HEIGHT)],
                   check=True, env=dict(os.environ, NODE_PATH=modules))


def main():
    args = sys.argv[1:]
    page = os.path.realpath(args[0] if args else "build/web/quillon.html")
    engines = args[1:] or ["chromium", "webkit", "firefox"]
    for engine in engines:
        for scheme in ("light", "dark"):
            {"chromium": chromium, "webkit": webkit, "firefox": firefox}[engine](page, scheme)


if __name__ == "__main__":
    main()
