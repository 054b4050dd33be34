// The page in Firefox ESR, driven over WebDriver BiDi by puppeteer-core (Debian has no
// geckodriver): the checks that need no browser's private protocol, held to the same references
// as the Chromium and WebKit runs of page_test.py. Run by run_firefox.sh with QUILLON_PAGE and
// QUILLON_SOURCE set.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

const PAGE = process.env.QUILLON_PAGE;
const SOURCE = process.env.QUILLON_SOURCE;
const HANG_LIMIT = 180_000;  // ends a hang only; every wait is for a state
let browser;

before(async () => {
  browser = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr", headless: true });
});
after(async () => browser && browser.close());

async function openPage() {
  const page = await browser.newPage();
  await page.goto("file://" + PAGE);
  await page.waitForFunction("document.body.dataset.ready", { timeout: HANG_LIMIT });
  return page;
}

function csvRows(text) {
  // The reference files hold no quoted commas but in the reasons, which are quoted.
  const rows = [];
  for (const line of text.split("\n")) {
    if (line === "") continue;
    const fields = [];
    let field = "", quoted = false;
    for (let i = 0; i < line.length; ++i) {
      const c = line[i];
      if (quoted && c === '"' && line[i + 1] === '"') { field += '"'; ++i; }
      else if (c === '"') quoted = !quoted;
      else if (c === "," && !quoted) { fields.push(field); field = ""; }
      else field += c;
    }
    fields.push(field);
    rows.push(fields);
  }
  const [head, ...body] = rows;
  return body.map((r) => Object.fromEntries(head.map((h, i) => [h, r[i]])));
}

test("every cell, score and level equals the reference table, bit for bit", async () => {
  const page = await openPage();
  const got = await page.evaluate(() => {
    const out = [];
    for (let a = 0; a < 3; ++a) for (let g = 0; g < 2; ++g) for (let i = 0; i < 2; ++i)
      for (let s = 5; s <= 25; ++s) {
        const r = window.quillon.compute({ age: a, gender: g, interval: i, summary: 0, raw: String(s), notes: [] });
        out.push([a, g, i, s, r.case.countBelow, r.case.countAt, r.case.cellN, r.case.pr, r.case.lower, r.case.upper]);
      }
    return out;
  });
  const reference = new Map(csvRows(readFileSync(join(SOURCE, "tests/reference/interval_table.csv"), "utf8"))
    .map((r) => [[r.gender, r.age_band, r.score, r.level].join(" "), r]));
  assert.equal(got.length, 252);
  for (const [a, g, i, s, below, at, n, pr, lower, upper] of got) {
    const ref = reference.get([["female", "male"][g], ["16-34", "35-54", "55+"][a], String(s), ["95", "90"][i]].join(" "));
    assert.deepEqual([below, at, n], [Number(ref.count_below), Number(ref.count_at), Number(ref.cell_n)]);
    assert.equal(pr, Number(ref.pr_double));
    assert.equal(lower, Number(ref.lower) * 100);
    assert.equal(upper, Number(ref.upper) * 100);
  }
  await page.close();
});

test("a long note gives the desktop's lines, typed into the box", async () => {
  const page = await openPage();
  const word = (n) => `word${String(n).padStart(5, "0")}`;
  const range = (a, b) => Array.from({ length: b - a }, (_, k) => word(a + k)).join(" ");
  const note = range(1, 26) + ".";
  assert.equal(note.length, 250);
  await page.type("#memoComments", note);
  await page.click("#Age_group input[value='0']");
  await page.click("#Gender_Group input[value='0']");
  await page.type("#txtInput1", "12");
  await page.click("#cmdCompute");
  await page.waitForFunction(() => document.getElementById("memoResults").value !== "", { timeout: HANG_LIMIT });
  const lines = (await page.evaluate(() => window.quillon.resultsFileText())).split("\r\n");
  const start = lines.findIndex((l) => l.startsWith(" User's Notes: "));
  assert.deepEqual(lines.slice(start, start + 3), [" User's Notes: " + range(1, 10) + " ",
    " ".repeat(15) + range(10, 19) + " ", " ".repeat(15) + range(19, 26) + "."]);
  await page.close();
});

test("a refused key gives the desktop's warning", async () => {
  const page = await openPage();
  await page.focus("#txtInput1");
  await page.keyboard.press("a");
  await page.waitForFunction(() => document.getElementById("messageBox").open, { timeout: HANG_LIMIT });
  assert.equal(await page.$eval("#messageText", (e) => e.textContent), "INPUT ERROR\n\nEnter numeric data only.");
  await page.keyboard.press("Enter");
  await page.waitForFunction(() => !document.getElementById("messageBox").open, { timeout: HANG_LIMIT });
  assert.equal(await page.$eval("#txtInput1", (e) => e.value), "");
  await page.close();
});

test("every hard case is answered as quillon-batch answers it", async () => {
  const table = csvRows(readFileSync(join(SOURCE, "tests/cases/hard_cases.csv"), "utf8"));
  const inputs = ["case", "gender", "age_band", "age", "level", "raw_score"];
  const quote = (v) => (/[",\n]/.test(v) ? `"${v.replace(/"/g, '""')}"` : v);
  const csv = [inputs.join(","), ...table.map((c) => inputs.map((k) => quote(c[k].replace(/^#/, ""))).join(","))].join("\n") + "\n";
  const file = join(mkdtempSync(join(tmpdir(), "quillon-")), "hard.csv");
  writeFileSync(file, csv);
  const page = await openPage();
  const input = await page.$("#csvFile");
  await input.uploadFile(file);
  await page.waitForSelector("#map_id", { timeout: HANG_LIMIT });
  await page.select("#map_id", "case");
  for (const [id, codes] of [["#optFemale", "w,Frau"], ["#optMale", "Mann,2"], ["#optBand1", "1"],
    ["#optBand2", "2"], ["#optBand3", "3"], ["#optNa", "999,-99"]])
    await page.type(id, codes);
  await page.click("#cmdScoreCsv");
  await page.waitForSelector("#csvDownloads a", { timeout: HANG_LIMIT });
  const got = csvRows(await page.evaluate(() => window.quillon.offered.get("hard-scored.csv").text()));
  assert.deepEqual(got.map((g) => g.id), table.map((c) => c.case));
  const outputs = ["gender", "age_band", "raw_score", "score", "level", "pr", "error"];
  for (let i = 0; i < got.length; ++i)
    assert.deepEqual(outputs.map((k) => got[i][k]), outputs.map((k) => table[i]["out_" + k]), table[i].case);
  await page.close();
});
