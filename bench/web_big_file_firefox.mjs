// Firefox ESR's half of web_big_file.py: opens the page, chooses the study, says "ready", scores
// it when told to ("go" on standard input), says "done SECONDS STATUS", chooses the file it is
// given next and says "withdrawn", and closes the browser once its standard input closes, so that
// the memory at each step can be read first.
// Usage: node web_big_file_firefox.mjs PAGE STUDY [report|scored]   (NODE_PATH: puppeteer-core)
import { createRequire } from "node:module";
import { createInterface } from "node:readline";

const require = createRequire(process.env.NODE_PATH + "/");
const puppeteer = require("puppeteer-core");
const [page, study, what] = process.argv.slice(2);
const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
const browser = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true });
const tab = await browser.newPage();
await tab.goto("file://" + page);
await tab.waitForFunction("document.body.dataset.ready", { timeout: 60_000 });
await (await tab.$("#csvFile")).uploadFile(study);
await tab.waitForSelector("#map_id", { timeout: 60_000 });
if (what === "report") await tab.click("#optReport");
console.log("ready");
await lines.next();
// The page's own clock, from the click to the downloads offered, as web_big_file.py reads it.
await tab.evaluate(process.env.QUILLON_BENCH_CLOCK);
await tab.click("#cmdScoreCsv");
await tab.waitForFunction(() => window.benchSeconds !== null, { timeout: 0, polling: 200 });
const seconds = await tab.evaluate(() => window.benchSeconds);
const status = await tab.$eval("#csvStatus", (e) => e.textContent.replace(/\s+/g, " "));
console.log(`done ${seconds.toFixed(3)} ${status}`);
const { value: other } = await lines.next();
await (await tab.$("#csvFile")).uploadFile(other);
await tab.waitForFunction(() => document.getElementById("csvHeader").textContent.includes("small.csv"), { timeout: 60_000 });
console.log("withdrawn");
for await (const _ of lines);
await browser.close();
