#!/usr/bin/python3
"""The page's screenshots in docs/, light and dark, as a clinician sees it after one Compute: made
in Debian's headless Chromium (the other engines' are still to come).

Usage: docs/make_page_screenshots.py [PAGE]   (default build/web/quillon.html)
"""
import os
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    page = os.path.realpath(sys.argv[1] if len(sys.argv) > 1 else "build/web/quillon.html")
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--no-sandbox", "--disable-gpu", "--window-size=1280,1500",
                     "--hide-scrollbars"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    try:
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            driver.get("file://" + page)
            WebDriverWait(driver, 60).until(lambda d: d.execute_script("return document.body.dataset.ready"))
            driver.find_element(By.CSS_SELECTOR, 'input[name="Age_group"][value="0"]').click()
            driver.find_element(By.CSS_SELECTOR, 'input[name="Gender_Group"][value="0"]').click()
            driver.find_element(By.ID, "memoComments").send_keys("First visit; seen after sedation.")
            driver.find_element(By.ID, "txtInput1").send_keys("12")
            driver.find_element(By.ID, "cmdCompute").click()
            WebDriverWait(driver, 60).until(lambda d: d.find_element(By.ID, "memoResults").get_property("value"))
            driver.save_screenshot(os.path.join(HERE, f"web-chromium-{scheme}.png"))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
