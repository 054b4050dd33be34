// Firefox ESR's screenshot of the page after one Compute, for make_page_screenshots.py: the
// colour scheme is the content preference Firefox's own settings set.
// Usage: node page_screenshot_firefox.mjs PAGE light|dark OUT.png WIDTH HEIGHT   (NODE_PATH: puppeteer-core)
import { createRequire } from "node:module";

const require = createRequire(process.env.NODE_PATH + "/");
const puppeteer = require("puppeteer-core");
const [page, scheme, out, width, height] = process.argv.slice(2);
const browser = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true,
  defaultViewport: { width: Number(width), height: Number(height) },
  extraPrefsFirefox: { "layout.css.prefers-color-scheme.content-override": scheme === "dark" ? 0 : 1 } });
try {
  const tab = await browser.newPage();
  await tab.goto("file://" + page);
  await tab.waitForFunction("document.body.dataset.ready", { timeout: 60_000 });
  if (await tab.evaluate(() => matchMedia("(prefers-color-scheme: dark)").matches) !== (scheme === "dark"))
    throw new Error(`the page is not in the ${scheme} scheme`);
  await tab.click('input[name="Age_group"][value="0"]');
  await tab.click('input[name="Gender_Group"][value="0"]');
  await tab.type("#memoComments", "First visit; seen after sedation.");
  await tab.type("#txtInput1", "12");
  await tab.click("#cmdCompute");
  await tab.waitForFunction(() => document.getElementById("memoResults").value !== "", { timeout: 60_000 });
  await tab.screenshot({ path: out });
} finally {
  await browser.close();
}
