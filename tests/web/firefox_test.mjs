// The page in Firefox ESR, driven over WebDriver BiDi by puppeteer-core (Debian has no
// geckodriver): the checks of page_test.py, held to the same references as its Chromium and
// WebKit runs. Zoom is BiDi's viewport with two device pixels to the CSS pixel, as Chromium's
// device metrics are. AltGr is typed as real X key events into a windowed Firefox on the Xvfb
// display run.sh starts. Run by run.sh with QUILLON_PAGE, QUILLON_BATCH and QUILLON_SOURCE set.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync, mkdtempSync, copyFileSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { tmpdir } from "node:os";
import { join } from "node:path";
import puppeteer from "puppeteer-core";

const PAGE = process.env.QUILLON_PAGE;
const BATCH = process.env.QUILLON_BATCH;
const SOURCE = process.env.QUILLON_SOURCE;
const HANG_LIMIT = 180_000;  // ends a hang only; every wait is for a state
const RAW_LABEL = "Raw score on the Voksian Scale (VOKS):";
const AGE_MESSAGE = "You must specify the individual's age group ";
const GENDER_MESSAGE = "You must specify the individual's gender ";
const KEY_MESSAGE = "INPUT ERROR\r\rEnter numeric data only.";
const LENGTH_MESSAGE = "Maximum length of input is 6 characters.";

// A fresh browser on the page, every test its own: a window whose earlier tab was closed loses
// the keyboard focus in headless Firefox, and the focus ring with it. Every request the page
// makes is kept in page.requests; closing the page closes its browser.
async function openPage({ windowed = false, prefs = {} } = {}) {
  const browser = await puppeteer.launch({ browser: "firefox", executablePath: "/usr/bin/firefox-esr",
    headless: !windowed, defaultViewport: { width: 1280, height: 1000 }, extraPrefsFirefox: prefs });
  const page = await browser.newPage();
  page.requests = [];
  page.on("request", (request) => page.requests.push(request.url()));
  page.close = () => browser.close();
  await page.goto("file://" + PAGE);
  await page.waitForFunction("document.body.dataset.ready", { timeout: HANG_LIMIT });
  return page;
}

const scratch = () => mkdtempSync(join(tmpdir(), "quillon-"));
const activeId = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.name);
const value = (page, id) => page.$eval(id, (e) => e.value);
const boxOpen = (page) => page.$eval("#messageBox", (e) => e.open);
// The bytes of a file the page offered or saved, as it keeps them.
async function saved(page, name) {
  const url = await page.evaluate((n) => new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(window.quillon.offered.get(n));
  }), name);
  return Buffer.from(url.slice(url.indexOf(",") + 1), "base64");
}
async function choose(page, group, item) {
  await page.click(`#${group} input[value='${item}']`);
}
async function keys(page, ...sequence) {
  for (const key of sequence) {
    if (key.length > 1) await page.keyboard.press(key);
    else await page.keyboard.type(key);
  }
}
async function clearField(page) {
  await page.keyboard.down("Control");
  await page.keyboard.press("a");
  await page.keyboard.up("Control");
  await page.keyboard.press("Backspace");
}
// The message box is open with `text`, holds the focus, and closes on `key`.
async function boxSays(page, text, key) {
  await page.waitForFunction(() => document.getElementById("messageBox").open, { timeout: HANG_LIMIT });
  assert.equal(await page.$eval("#messageText", (e) => e.textContent), text.replace(/\r/g, "\n"));
  assert.equal(await activeId(page), "messageOk");
  await page.keyboard.press("Tab");
  assert.ok(await boxOpen(page));  // the focus stays in the box
  await page.keyboard.press(key);
  await page.waitForFunction(() => !document.getElementById("messageBox").open, { timeout: HANG_LIMIT });
}
async function chooseStudy(page, path, shown) {
  await (await page.$("#csvFile")).uploadFile(path);
  await page.waitForFunction((s) => document.getElementById("csvHeader").textContent.includes(s),
    { timeout: HANG_LIMIT }, shown);
}
// The desktop's literal report fixtures, read from their C++ header as written.
function literalReports() {
  const text = readFileSync(join(SOURCE, "tests/core/fixtures/literal_reports.h"), "utf8");
  const reports = {};
  for (const [, name, body] of text.matchAll(/inline const std::vector<std::string> (\w+) = \{(.*?)\n\};/gs))
    reports[name] = Array.from(body.matchAll(/"((?:[^"\\]|\\.)*)"/g), (m) => JSON.parse(`"${m[1]}"`));
  return reports;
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
  const outputs = ["gender", "age_band", "raw_score", "score", "level", "count_below", "count_at", "cell_n",
    "pr", "pr_lower", "pr_upper", "error"];
  for (let i = 0; i < got.length; ++i)
    assert.deepEqual(outputs.map((k) => got[i][k]), outputs.map((k) => table[i]["out_" + k]), table[i].case);
  await page.close();
});

test("three reports and the saved file equal the desktop's, and nothing is fetched", async () => {
  const reports = literalReports();
  const first = reports.kFirstReportFemale1634Score12, later = reports.kLaterReportMale55Score25;
  const page = await openPage();
  await choose(page, "want_summary", 1);
  await choose(page, "Age_group", 0);
  await choose(page, "Gender_Group", 0);
  await page.type("#txtInput1", "12");
  await page.type("#memoComments", "first visit");
  await page.keyboard.press("Enter");
  await page.keyboard.type("second line");
  await page.click("#cmdCompute");
  assert.equal(await value(page, "#memoResults"), first.join("\n"));
  await page.click("#btnclearData");
  await choose(page, "want_summary", 0);
  await choose(page, "Age_group", 2);
  await choose(page, "Gender_Group", 1);
  await page.type("#txtInput1", "25");
  await page.click("#cmdCompute");
  await page.click("#cmdCompute");
  const expected = [...first, ...later, ...later];
  assert.equal(await value(page, "#memoResults"), expected.join("\n"));
  await page.click("#cmdSaveOutput");
  assert.deepEqual(await saved(page, "results.txt"), Buffer.from(expected.map((l) => l + "\r\n").join("")));
  const svg = await page.$eval("#chartPicture svg", (e) => e.outerHTML);
  assert.ok(svg.includes("Males aged 55 and above, N = 2,085"));  // the reference table's cell_n
  assert.ok(svg.includes("percentile rank 99.4 with its 95% interval (98.6 to 100.0)"));
  await page.click("#cmdSaveSvg");
  assert.ok((await saved(page, "chart.svg")).toString().startsWith("<svg"));
  await page.click("#cmdClearResults");
  assert.equal(await value(page, "#memoResults"), "");
  assert.ok(!(await boxOpen(page)));
  // (BiDi reports no requests for the page's own file: any other is a fetch over the network.)
  assert.deepEqual(page.requests.filter((u) => !/^(blob|data):/.test(u) && u !== "file://" + PAGE), []);
  await page.close();
});

test("every check in order with the keyboard alone", async () => {
  const page = await openPage();
  assert.equal(await activeId(page), "txtInput1");
  const order = [];
  for (let i = 0; i < 7; ++i) {
    await page.keyboard.press("Tab");
    order.push(await activeId(page));
  }
  assert.deepEqual(order, ["want_summary", "Interval_reqd", "Age_group", "Gender_Group", "memoComments",
    "cmdCompute", "btnclearData"]);
  assert.notEqual(await page.evaluate(() => getComputedStyle(document.activeElement).outlineStyle), "none");  // the focus is visible
  await page.keyboard.down("Shift");
  await page.keyboard.press("Tab");
  await page.keyboard.up("Shift");
  assert.equal(await activeId(page), "cmdCompute");
  await keys(page, "Enter");
  await boxSays(page, AGE_MESSAGE, "Escape");
  assert.equal(await activeId(page), "txtInput1");
  await keys(page, "Tab", "Tab", "Tab", " ");  // 16 - 34 years
  await keys(page, "Tab", "Tab", "Tab", "Enter");
  await boxSays(page, GENDER_MESSAGE, "Enter");
  assert.equal(await activeId(page), "txtInput1");
  await keys(page, "Tab", "Tab", "Tab", "Tab", " ");  // Female
  await keys(page, "Tab", "Tab", "Enter");  // an empty raw score: nothing is said
  assert.ok(!(await boxOpen(page)));
  assert.equal(await activeId(page), "txtInput1");
  assert.equal(await value(page, "#memoResults"), "");
  await keys(page, "a");  // refused as it is typed
  await boxSays(page, KEY_MESSAGE, "Enter");
  assert.equal(await value(page, "#txtInput1"), "");
  assert.equal(await activeId(page), "txtInput1");
  const tabs = Array(6).fill("Tab");
  await keys(page, "1", ".", "2", ".", "3", ...tabs, "Enter");
  await boxSays(page, `INPUT ERROR\r(  ${RAW_LABEL}  1.2.3  )\r\rEnter numeric data only.`, "Enter");
  await clearField(page);
  await keys(page, "4", ...tabs, "Enter");
  await boxSays(page, `INPUT ERROR\r(  ${RAW_LABEL}  4.000  )\rThe valid range for raw scores on ` +
    "the Voksian Scale (VOKS) is from  5 to 25  ", "Escape");
  await clearField(page);
  await keys(page, ..."1234567");
  await boxSays(page, LENGTH_MESSAGE, "Enter");
  assert.equal(await value(page, "#txtInput1"), "123456");
  await clearField(page);
  await keys(page, ..."12,5");  // a comma becomes a point
  assert.equal(await value(page, "#txtInput1"), "12.5");
  await keys(page, ...tabs, "Enter");
  assert.ok((await value(page, "#memoResults")).includes("VOKS                             12 "));
  await keys(page, "Tab", "Enter");  // Clear Data by Enter on the focused button
  assert.equal(await value(page, "#txtInput1"), "");
  assert.equal(await activeId(page), "txtInput1");
  await page.close();
});

test("a study file is scored as quillon-batch scores it", async () => {
  const folder = scratch();
  const study = join(folder, "german_export.csv");
  copyFileSync(join(SOURCE, "tests/batch/fixtures/german_export.csv"), study);
  const page = await openPage();
  // A file dropped on the page is taken as one chosen.
  await page.evaluate(() => {
    const data = new DataTransfer();
    data.items.add(new File(["gender;age_band;raw_score\nf;16-34;12\n"], "dropped.csv"));
    document.getElementById("dropZone").dispatchEvent(new DragEvent("drop", { dataTransfer: data }));
  });
  await page.waitForFunction(() => document.getElementById("csvHeader").textContent.includes(
    "dropped.csv: 3 columns (semicolon, UTF-8)"), { timeout: HANG_LIMIT });
  await chooseStudy(page, study, "german_export.csv");
  await page.select("#optEncoding", "cp1252");
  await page.waitForFunction(() => /Windows-1252|cp1252/i.test(document.getElementById("csvHeader").textContent),
    { timeout: HANG_LIMIT });
  for (const [field, column] of [["id", "ID"], ["gender", "Sex"], ["age", "Age"], ["raw_score", "VOKS total"]])
    await page.select(`#map_${field}`, column);
  await page.type("#optFemale", "w,Frau,weiblich,1");
  await page.type("#optMale", "Mann,männlich,2");
  await page.click("#optReport");
  await page.click("#cmdScoreCsv");
  await page.waitForSelector("#csvDownloads a", { timeout: HANG_LIMIT });
  const tool = spawnSync(BATCH, [study, "--encoding", "cp1252", "--map", "id=ID", "--map", "gender=Sex",
    "--map", "age=Age", "--map", "raw_score=VOKS total", "--female", "w,Frau,weiblich,1", "--male",
    "Mann,männlich,2", "-o", join(folder, "tool.csv"), "--report", join(folder, "tool.txt")]);
  assert.equal(tool.status, 1);
  // The same bytes, but for a reason's hint, which names the form's field where the tool names
  // its option.
  const hint = (bytes) => bytes.toString("latin1").replaceAll("see --encoding",
    "choose the file's encoding under Encoding: Windows-1252 for a file saved by Excel on Windows");
  assert.equal((await saved(page, "german_export-scored.csv")).toString("latin1"), hint(readFileSync(join(folder, "tool.csv"))));
  assert.equal((await saved(page, "german_export-reports.txt")).toString("latin1"), hint(readFileSync(join(folder, "tool.txt"))));
  const summary = tool.stderr.toString().split(": ").slice(2).join(": ").trim();
  assert.ok((await page.$eval("#csvStatus", (e) => e.textContent)).includes(summary), summary);
  assert.deepEqual(page.requests.filter((u) => !/^(blob|data):/.test(u) && u !== "file://" + PAGE), []);
  await page.close();
});

// A study of many pieces, which the worker's core cuts and its helpers score and the core takes
// back in order: each twist of pieces_study.py gives quillon-batch's bytes and words, and a file
// the tool cannot score is not scored, with its line.
for (const kase of ["twists", "open-quote"]) {
  test(`a study of many pieces is scored as quillon-batch scores it: ${kase}`, async () => {
    const folder = scratch();
    const study = join(folder, "pieces.csv");
    assert.equal(spawnSync("python3", [join(SOURCE, "tests/web/pieces_study.py"), study, kase]).status, 0);
    const page = await openPage();
    await chooseStudy(page, study, "pieces.csv");
    await page.click("#optKeep");
    const status = await page.evaluate(() => window.quillon.scoreFile().then((m) => m.status));
    const tool = spawnSync(BATCH, [study, "--keep-columns", "-o", join(folder, "tool.csv")]);
    assert.equal(status, tool.status);
    assert.equal(status, kase === "twists" ? 1 : 2);
    // The tool's lines, without its name and the file's, in the page's words.
    const said = await page.$eval("#csvStatus", (e) => e.textContent);
    for (const line of tool.stderr.toString().split("\n").filter(Boolean)) {
      const words = line.replace(`quillon-batch: ${study}: `, "").replace("quillon-batch: ", "").replace(
        "(see --encoding)", "(choose the file's encoding under Encoding: Windows-1252 for a file saved by Excel on Windows)");
      assert.ok(said.includes(words), words);
    }
    if (kase === "twists")
      assert.ok((await saved(page, "pieces-scored.csv")).equals(readFileSync(join(folder, "tool.csv"))));
    else
      assert.equal(await page.$$eval("#csvDownloads a", (links) => links.length), 0);
    await page.close();
  });
}

// AltGr+`key` on a German keyboard (AltGr+Q is @, AltGr+E is €), as real X key events into the
// browser's window (a windowed Firefox on the test's Xvfb display), which holds the X focus; the
// layout is the US one again after.
function typeWithAltGr(key) {
  const run = (command, ...args) => {
    const done = spawnSync(command, args, { encoding: "utf8" });
    assert.equal(done.status, 0, `${command} ${args.join(" ")}: ${done.stderr}`);
    return done.stdout;
  };
  const window = run("xdotool", "search", "--sync", "--onlyvisible", "--class", "firefox").split("\n")[0];
  run("xdotool", "windowfocus", "--sync", window);
  run("setxkbmap", "de");
  try {
    run("xdotool", "key", "--clearmodifiers", `ISO_Level3_Shift+${key}`);
  } finally {
    run("setxkbmap", "us");
  }
}

// Text that arrives other than by a plain key passes the same key rules: AltGr's character typed
// with real X key events, and as an insertion with no key of its own (as Windows delivers AltGr,
// with Ctrl and Alt down), pasted, dropped.
for (const [how, text, kept, warned] of [
  ["altgr", "@", "1", true], ["altgr", "€", "1", true], ["insert", "@", "1", true],
  ["paste", "2a", "1", true], ["paste", "2,5", "12.5", false], ["drop", "x", "1", true],
  ["paste", "2345678", "123456", true],
]) {
  test(`inserted text passes the key rules: ${how} ${text}`, async () => {
    const page = await openPage({ windowed: how === "altgr" });
    await page.click("#txtInput1");
    await page.keyboard.type("1");
    if (how === "altgr") {
      await page.evaluate(() => {
        window.keysSeen = [];
        window.addEventListener("keydown", (e) => window.keysSeen.push(e.key), true);
      });
      typeWithAltGr({ "@": "q", "€": "e" }[text]);
      await page.waitForFunction((t) => window.keysSeen.includes(t), { timeout: HANG_LIMIT }, text);
    } else if (how === "insert") {
      await page.keyboard.sendCharacter(text);
    } else {
      await page.$eval("#txtInput1", (field, t, kind) => {
        const data = new DataTransfer();
        data.setData("text/plain", t);
        const at = field.value.length;
        field.dispatchEvent(new InputEvent("beforeinput", { inputType: kind, data: t, dataTransfer: data, bubbles: true, cancelable: true }));
        field.setRangeText(t, at, at, "end");
        field.dispatchEvent(new InputEvent("input", { inputType: kind, data: t, dataTransfer: data, bubbles: true }));
      }, text, how === "paste" ? "insertFromPaste" : "insertFromDrop");
    }
    if (warned) await boxSays(page, text.length > 5 ? LENGTH_MESSAGE : KEY_MESSAGE, "Enter");
    assert.equal(await value(page, "#txtInput1"), kept);
    assert.ok(!(await boxOpen(page)));
    await page.close();
  });
}

test("an Enter released after the box closed opens nothing", async () => {
  const page = await openPage();
  await page.type("#txtInput1", "1234567");
  await page.waitForFunction(() => document.getElementById("messageBox").open, { timeout: HANG_LIMIT });
  // The box closes and the release lands in the field in one go, as a late key-up does.
  assert.equal(await page.evaluate(() => {
    document.getElementById("messageBox").close();
    const field = document.getElementById("txtInput1");
    field.focus();
    field.dispatchEvent(new KeyboardEvent("keyup", { key: "Enter", code: "Enter", bubbles: true }));
    return field.value;
  }), "1234567");
  assert.ok(!(await boxOpen(page)));
  await page.waitForFunction(() => document.getElementById("txtInput1").value === "123456", { timeout: HANG_LIMIT });
  assert.ok(!(await boxOpen(page)));
  await page.close();
});

// The page laid out `width` CSS pixels wide at `scale` device pixels each (200% zoom on a window
// twice as wide).
async function zoomTo(page, width, scale) {
  await page.setViewport({ width, height: 900, deviceScaleFactor: scale });
  assert.equal(await page.evaluate(() => devicePixelRatio), scale);
  const layout = await page.evaluate(() => document.documentElement.clientWidth);
  assert.ok(width - 20 <= layout && layout <= width, String(layout));
}

test("at 200% zoom nothing is cut and the results box scrolls in sight", async () => {
  const page = await openPage();
  await zoomTo(page, 640, 2);
  await choose(page, "Age_group", 0);
  await choose(page, "Gender_Group", 0);
  await page.type("#txtInput1", "12");
  await page.click("#cmdCompute");
  const [scrollWidth, clientWidth, wide] = await page.evaluate(() => {
    const out = [];
    for (const e of document.querySelectorAll("label, legend, button, h1, h2, p, fieldset, select"))
      if (e.offsetParent && e.getBoundingClientRect().right > document.documentElement.clientWidth + 1)
        out.push(e.id || e.textContent.trim().slice(0, 30));
    return [document.documentElement.scrollWidth, document.documentElement.clientWidth, out];
  });
  assert.ok(scrollWidth <= clientWidth);
  assert.deepEqual(wide, []);
  const box = await page.$eval("#memoResults", (r) => [r.scrollWidth, r.clientWidth, r.offsetHeight - r.clientHeight]);
  assert.ok(box[0] > box[1] && box[2] > 0, String(box));
  assert.equal(await page.$eval("#resultsStatus", (e) => e.textContent),
    "Report added: percentile rank 49, 95% interval 45.0 to 53.8.");
  await page.close();
});

test("a long note gives the same bytes at every zoom and width", async () => {
  const word = (n) => `word${String(n).padStart(5, "0")}`;
  const range = (a, b) => Array.from({ length: b - a }, (_, k) => word(a + k)).join(" ");
  const note = range(1, 26) + ".";
  const page = await openPage();
  const files = [];
  for (const [width, scale] of [[1280, 1], [800, 1], [640, 2], [480, 2]]) {
    await zoomTo(page, width, scale);
    await page.click("#cmdClearResults");
    await page.$eval("#memoComments", (e) => { e.value = ""; });
    await page.type("#memoComments", note);
    await choose(page, "Age_group", 0);
    await choose(page, "Gender_Group", 0);
    await page.$eval("#txtInput1", (e) => { e.value = ""; });
    await page.type("#txtInput1", "12");
    await page.click("#cmdCompute");
    await page.click("#cmdSaveOutput");
    files.push(await saved(page, "results.txt"));
  }
  for (const file of files) assert.deepEqual(file, files[0]);
  const lines = files[0].toString().split("\r\n");
  const start = lines.indexOf(" User's Notes: " + range(1, 10) + " ");
  assert.deepEqual(lines.slice(start, start + 3), [" User's Notes: " + range(1, 10) + " ",
    " ".repeat(15) + range(10, 19) + " ", " ".repeat(15) + range(19, 26) + "."]);
  await page.close();
});

test("a worker that fails is ended and the page is ready again", async () => {
  const page = await openPage();
  // The core's start fails inside the worker, as an abort or out of memory would: a rejected
  // promise in its asynchronous message handler, which no error event reports.
  await page.evaluate(() => {
    const script = document.getElementById("quillonWorker");
    script.textContent = "const RealCore = QuillonCore; QuillonCore = (o) => RealCore(o).then(" +
      "() => { throw new Error(\"forced abort\"); });\n" + script.textContent;
  });
  const study = join(scratch(), "study.csv");
  writeFileSync(study, "gender,age_band,raw_score\nf,16-34,12\n");
  await chooseStudy(page, study, "study.csv");
  await page.click("#cmdScoreCsv");
  await page.waitForFunction(() => document.getElementById("csvStatus").textContent.includes(
    "The file could not be scored: the page's worker stopped: forced abort"), { timeout: HANG_LIMIT });
  assert.ok(!(await page.$eval("#cmdScoreCsv", (e) => e.disabled)));
  assert.equal((await page.$$("#csvDownloads a")).length, 0);
  await page.close();
});

// Firefox gives the page storage of its own: the scored file and the reports are written there as
// they are scored, and a run's files are gone when the next run starts.
test("a run's scratch files are removed when the next starts, and each run's outputs are whole", async () => {
  const study = join(scratch(), "study.csv");
  writeFileSync(study, "id,gender,age_band,raw_score\n" +
    Array.from({ length: 6000 }, (_, i) => `P${i},${"fm"[i % 2]},${["16-34", "35-54", "55+"][i % 3]},${5 + (i % 21)}`).join("\n") + "\n");
  const page = await openPage();
  await chooseStudy(page, study, "study.csv");
  await page.click("#optReport");
  const runs = [];
  for (let run = 0; run < 2; ++run) {
    await page.evaluate(() => window.quillon.scoreFile());
    runs.push([await saved(page, "study-scored.csv"), await saved(page, "study-reports.txt")]);
  }
  const names = await page.evaluate(async () => {
    const out = [];
    for await (const name of (await navigator.storage.getDirectory()).keys()) out.push(name);
    return out.sort();
  });
  assert.equal(names.length, 2, String(names));
  assert.ok(names.every((n) => /^quillon-scratch-\w+-1-(reports|scored)$/.test(n)), String(names));
  assert.deepEqual(runs[1], runs[0]);
  const rows = runs[1][0].toString().trimEnd().split("\n");
  assert.equal(rows.length, 6001);
  assert.ok(runs[1][0].length > 256 * 1024);  // more than one of the worker's pieces
  const folder = scratch();
  const tool = spawnSync(BATCH, [study, "--report", join(folder, "tool.txt")], { maxBuffer: 1 << 26 });
  assert.equal(tool.status, 0);
  assert.deepEqual(runs[1][0], tool.stdout);
  assert.deepEqual(runs[1][1], readFileSync(join(folder, "tool.txt")));
  await page.close();
});

test("the case sheets are the checked-in bytes", async () => {
  const cases = [
    ["female-35-54-17-95-notes.pdf", 1, 0, 0, 0, "17",
      ["Seen at the clinic; Müller, follow-up in 3 months", "Nächster Termin: März"]],
    ["male-16-34-12-90.pdf", 0, 1, 1, 0, "12", []],
    ["male-55-25-95-summary.pdf", 2, 1, 0, 1, "25", []],
    // A note the standard fonts cannot show: the page's own copies of the fallback fonts.
    ["male-16-34-12-90-hebrew-chinese.pdf", 0, 1, 1, 0, "12", ["שלום עולם", "病人情况稳定"]],
  ];
  // Firefox opens a saved PDF in a tab of its own (the page stays as it was); here the saved
  // file alone is wanted.
  const page = await openPage({ prefs: { "pdfjs.disabled": true } });
  // The sheets' time and paper: the clock and the language fixed before the Computes.
  await page.evaluate(() => {
    const Real = Date;
    window.Date = class extends Real {
      constructor(...a) { if (a.length) super(...a); else super(2026, 11, 30, 23, 50); }
    };
    Object.defineProperty(navigator, "language", { get: () => "de-DE" });
  });
  for (const [name, age, gender, interval, summary, raw, notes] of cases) {
    await choose(page, "Age_group", age);
    await choose(page, "Gender_Group", gender);
    await choose(page, "Interval_reqd", interval);
    await choose(page, "want_summary", summary);
    await page.click("#btnclearData");
    await page.type("#txtInput1", raw);
    await page.$eval("#memoComments", (box, text) => { box.value = text; }, notes.join("\n"));
    await page.click("#cmdCompute");
    await page.evaluate(() => window.quillon.offered.delete("case-sheet.pdf"));
    await page.click("#cmdSaveCaseSheet");
    await page.waitForFunction(() => window.quillon.offered.has("case-sheet.pdf"), { timeout: HANG_LIMIT });
    const expected = readFileSync(join(SOURCE, "tests", "sheet", "expected", name));
    assert.ok((await saved(page, "case-sheet.pdf")).equals(expected), name);
  }
  await page.close();
});
