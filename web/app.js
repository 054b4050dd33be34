// The page: wires the controls to the core (QuillonCore, the same C++ as the desktop program and
// quillon-batch, compiled to WebAssembly). It keeps no rule of its own: key rules, checks,
// messages, reports, chart numbers and CSV scoring all come from the core.
"use strict";
(async () => {
  const $ = (id) => document.getElementById(id);
  // The WebAssembly's bytes, kept as base64 in the page: handed to the core, which then fetches
  // nothing.
  const wasm = Uint8Array.from(atob(document.getElementById("quillonWasm").textContent.trim()),
    (c) => c.charCodeAt(0));
  const core = await QuillonCore({ wasmBinary: wasm });
  // Each export of the core, wrapped once with its argument types; each answers JSON.
  const wrap = (name, types) => {
    const f = core.cwrap(name, "number", types);
    return (...args) => JSON.parse(core.UTF8ToString(f(...args)));
  };
  const qw = {
    describe: wrap("qw_describe", []),
    filterKey: wrap("qw_filter_key", ["number"]),
    limitInput: wrap("qw_limit_input", ["string"]),
    compute: wrap("qw_compute", ["number", "number", "number", "number", "string", "string",
      "string", "string", "number"]),
    csvHeader: wrap("qw_csv_header", ["number", "number", "string"]),
    options: wrap("qw_options", []),
    notesLines: wrap("qw_notes_lines", ["string"]),
    chartLayout: wrap("qw_chart_layout", ["number", "number", "number", "number", "number", "number",
      "number"]),
  };
  // The form's study options, from the core's one table of them. An option the page's HTML does
  // not lay out itself gets a field of its own here, labelled with its help: a box for a flag, a
  // text field for a value.
  const studyOptions = qw.options();
  for (const option of studyOptions) {
    if (option.name === "map" || $(option.field)) continue;
    let others = $("csvOtherOptions");
    if (!others) {
      others = document.createElement("fieldset");
      others.id = "csvOtherOptions";
      others.append(Object.assign(document.createElement("legend"), { textContent: "Other options" }));
      $("cmdScoreCsv").before(others);
    }
    const input = Object.assign(document.createElement("input"), { id: option.field });
    const label = document.createElement("label");
    if (option.kind === "flag") {
      input.type = "checkbox";
      label.append(input, ` ${option.help}`);
      others.append(label);
    } else {
      input.type = "text";
      label.htmlFor = option.field;
      label.textContent = option.help;
      others.append(label, input);
    }
  }
  const about = qw.describe();
  $("DescripFld").textContent = about.description;

  // ---- The message box: one box at a time, OK by Enter, Escape or a click. ----
  const box = $("messageBox");
  let boxClosed = null;
  $("messageOk").addEventListener("click", () => box.close());
  // The box keeps the focus: Tab stays on its one button instead of leaving for the browser.
  box.addEventListener("keydown", (event) => {
    if (event.key !== "Tab") return;
    event.preventDefault();
    $("messageOk").focus();
  });
  box.addEventListener("close", () => boxClosed && boxClosed());
  function showBox(message) {
    return new Promise((resolve) => {
      $("messageTitle").textContent = message.kind;
      // A carriage return breaks the line, as in the desktop's boxes.
      $("messageText").textContent = message.text.replace(/\r/g, "\n");
      boxClosed = () => { boxClosed = null; resolve(); };
      box.showModal();
      $("messageOk").focus();
    });
  }
  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      gain.gain.value = 0.05;
      tone.frequency.value = 880;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) { /* no sound here */ }
  }
  async function showAll(answer) {
    if (answer.beep) beep();
    for (const message of answer.messages) await showBox(message);
  }

  // ---- The raw-score field: the core's key filter and length limit. ----
  const raw = $("txtInput1");
  const codePoints = (text) => Array.from(text);
  // The keys pressed while the field had the focus: a key's release counts only where its press
  // did. The Enter that closes a message box is pressed in the box; its release lands in the
  // field, before the box's answer has cut the text, and must not open the box again.
  const pressedInField = new Set();
  raw.addEventListener("keydown", (event) => {
    if (box.open) return;
    pressedInField.add(event.code || event.key);
    if (event.ctrlKey || event.metaKey || event.altKey || event.key.length === 0) return;
    if (codePoints(event.key).length !== 1) return;  // Tab, Enter, arrows, Backspace, Delete
    const code = event.key.codePointAt(0) < 128 ? event.key.codePointAt(0) : 255;
    const answer = qw.filterKey(code);
    if (answer.pass === event.key) return;
    event.preventDefault();
    if (answer.pass !== "") raw.setRangeText(answer.pass, raw.selectionStart, raw.selectionEnd, "end");
    showAll(answer).then(() => raw.focus());
  });
  function limitLength() {
    const chars = codePoints(raw.value);
    if (chars.length <= about.inputMax) return;
    const answer = qw.limitInput(raw.value);
    showAll(answer).then(() => {
      raw.value = chars.slice(0, about.inputMax).join("");
      accepted = raw.value;
      raw.focus();
      raw.select();
    });
  }
  raw.addEventListener("keyup", (event) => {
    if (!pressedInField.delete(event.code || event.key) || box.open) return;
    limitLength();
  });
  // Text that arrives other than by a plain key (typed with AltGr or Option, through a dead key or
  // an input method, pasted, dropped, filled in by the browser) passes the same key rules, a
  // character at a time: a refused one brings the field back to what it held, with the key
  // filter's warning; a comma becomes a point. Pasted or dropped text longer than the field takes
  // gets the length warning, as typing would.
  let accepted = raw.value;
  raw.addEventListener("beforeinput", () => { accepted = raw.value; });
  raw.addEventListener("input", (event) => {
    if (raw.value === accepted) return;
    let passed = "";
    let refusal = null;
    for (const c of codePoints(raw.value)) {
      const answer = qw.filterKey(c.codePointAt(0) < 128 ? c.codePointAt(0) : 255);
      if (answer.pass === "") refusal = refusal || answer;
      else passed += answer.pass;
    }
    if (refusal) {
      const caret = Math.min(raw.selectionStart, accepted.length);
      raw.value = accepted;
      raw.setSelectionRange(caret, caret);
      if (!box.open) showAll(refusal).then(() => raw.focus());
      return;
    }
    if (passed !== raw.value) {
      const caret = raw.selectionStart;
      raw.value = passed;
      raw.setSelectionRange(caret, caret);
    }
    accepted = raw.value;
    if (event.inputType === "insertFromPaste" || event.inputType === "insertFromDrop" ||
        event.inputType === "insertReplacementText") {
      if (!box.open) limitLength();
    }
  });

  // ---- The notes box: at most notesMax characters, read as the box shows its lines. ----
  const notes = $("memoComments");
  notes.addEventListener("input", () => {
    const chars = codePoints(notes.value);
    let excess = chars.length - about.notesMax;
    if (excess <= 0) return;
    // Refuse what was just typed or pasted: whole characters before the cursor.
    const end = codePoints(notes.value.slice(0, notes.selectionEnd)).length;
    const kept = chars.slice(0, Math.max(0, end - excess)).concat(chars.slice(end));
    const cursor = kept.slice(0, Math.max(0, end - excess)).join("").length;
    notes.value = kept.join("");
    notes.setSelectionRange(cursor, cursor);
  });
  // The notes' lines as the report takes them: the core wraps them from the text alone, at the
  // desktop box's width in characters, whatever this browser's fonts, zoom or window.
  const notesLines = () => qw.notesLines(notes.value);
  // For the chart's numbers, measured in the page's own font.
  const measure = document.createElement("canvas").getContext("2d");

  // ---- Compute, Clear Data and the results. ----
  const results = $("memoResults");
  // The last case's chart, laid out by the core once; Save as SVG keeps the one shown.
  let lastSvg = null;
  const chosen = (group) => {
    const item = document.querySelector(`input[name="${group}"]:checked`);
    return item ? Number(item.value) : -1;
  };
  function compute(entries) {
    return qw.compute(entries.age, entries.gender, entries.interval, entries.summary, entries.raw,
      $("Label1").textContent, entries.notes.join("\n"), $("lblComments").textContent,
      results.value === "" ? 1 : 0);
  }
  function appendReport(lines) {
    let text = lines.join("\n");
    if (results.value !== "" && !results.value.endsWith("\n")) text = "\n" + text;
    results.value += text;
    results.scrollTop = results.scrollHeight;
  }
  async function computeClick() {
    const answer = compute({
      age: chosen("Age_group"), gender: chosen("Gender_Group"), interval: chosen("Interval_reqd"),
      summary: chosen("want_summary"), raw: raw.value, notes: notesLines(),
    });
    await showAll(answer);
    if (!answer.report) {
      raw.focus();
      return;
    }
    appendReport(answer.report);
    drawChart(answer.chart);
    const c = answer.chart;
    $("resultsStatus").textContent =
      `Report added: percentile rank ${c.prText}, ${c.level}% interval ${c.lowerText} to ${c.upperText}.`;
  }
  $("cmdCompute").addEventListener("click", computeClick);
  $("btnclearData").addEventListener("click", () => {
    raw.value = "";
    notes.value = "";
    raw.focus();
  });

  const offered = new Map();  // the files offered or saved, by name, for scripts
  function download(name, parts, type) {
    const blob = new Blob(parts, { type });
    offered.set(name, blob);
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
  // The saved file holds the box's text, every line ending in CR LF, the last one included.
  const resultsFileText = () =>
    results.value === "" ? "" : results.value.replace(/\r?\n/g, "\r\n").replace(/(\r\n)?$/, "\r\n");
  $("cmdSaveOutput").addEventListener("click", () =>
    download("results.txt", [resultsFileText()], "text/plain"));
  $("cmdClearResults").addEventListener("click", () => {
    results.value = "";
    lastSvg = null;
    $("chart").hidden = true;
    $("resultsStatus").textContent = "";
  });
  window.addEventListener("beforeprint", () => { $("printResults").textContent = resultsFileText(); });
  $("mnuPrint").addEventListener("click", () => window.print());

  // ---- The chart of the last case: the desktop chart window's picture, as SVG. ----
  const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&${{ "&": "amp", "<": "lt", ">": "gt", '"': "quot" }[c]};`);
  // The core lays the picture out (the desktop's very shapes); this only replays it as SVG. The
  // three numbers beside the band are measured here, in the page's font.
  function chartShapes(d) {
    measure.font = "13px Liberation Sans, Arial, sans-serif";
    const widthOf = (t) => measure.measureText(t).width;
    return qw.chartLayout(d.cell[0], d.cell[1], d.score, d.level, widthOf(d.lowerText),
      widthOf(d.upperText), widthOf(d.prText));
  }
  function chartSvg(d) {
    const picture = chartShapes(d);
    const w = picture.width, h = picture.height;
    const out = [];
    out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}" role="img" aria-labelledby="chartTitle chartDesc" font-family="Liberation Sans, Arial, sans-serif" font-size="13">`);
    out.push(`<title id="chartTitle">${escape(d.title)}</title>`);
    out.push(`<desc id="chartDesc">${escape(`Raw score ${d.score}: percentile rank ${d.prText} with its ${d.level}% interval (${d.lowerText} to ${d.upperText})`)}</desc>`);
    const anchors = { left: "start", centre: "middle", right: "end" };
    for (const s of picture.shapes) {
      if (s.kind === "rect" && s.filled) {
        out.push(`<rect x="${s.x}" y="${s.y}" width="${s.w}" height="${s.h}" fill="${s.colour}"/>`);
      } else if (s.kind === "rect") {
        out.push(`<rect x="${s.x}" y="${s.y}" width="${s.w}" height="${s.h}" fill="none" stroke="${s.colour}" stroke-width="${s.pen}"/>`);
      } else if (s.kind === "line") {
        // A one-pixel line across whole pixels, as the desktop draws it: through their centres.
        const dx = s.w === 0 ? 0.5 : 0, dy = s.h === 0 ? 0.5 : 0;
        out.push(`<path d="M${s.x + dx} ${s.y + dy}L${s.x + s.w + dx} ${s.y + s.h + dy}" stroke="${s.colour}" stroke-width="${s.pen}"/>`);
      } else if (s.kind === "circle") {
        out.push(`<circle cx="${s.x}" cy="${s.y}" r="${s.w}" fill="${s.colour}"/>`);
      } else {
        const cx = s.x + s.w / 2, cy = s.y + s.h / 2;
        const x = s.vertical ? cx : { left: s.x, centre: cx, right: s.x + s.w }[s.align];
        const extra = (s.bold ? ' font-weight="bold"' : "") +
          (s.vertical ? ` transform="rotate(-90 ${cx} ${cy})"` : "");
        out.push(`<text x="${x}" y="${cy}" text-anchor="${s.vertical ? "middle" : anchors[s.align]}" dominant-baseline="central" fill="${s.colour}"${extra}>${escape(s.text)}</text>`);
      }
    }
    out.push("</svg>");
    return out.join("");
  }
  function drawChart(d) {
    lastSvg = chartSvg(d);
    $("chartPicture").innerHTML = lastSvg;
    $("chart").hidden = false;
  }
  $("cmdSaveSvg").addEventListener("click", () => {
    if (lastSvg) download("chart.svg", [lastSvg], "image/svg+xml");
  });

  // ---- A whole study: a CSV file scored by the batch tool's rules in a worker. ----
  // The worker's script: the core's, then the worker's own, from the page itself.
  const workerSource = () => document.getElementById("quillonCore").textContent + "\n" +
    document.getElementById("quillonWorker").textContent;
  let worker = null;
  let file = null;
  const fields = ["id", "gender", "age_band", "age", "raw_score", "level", "notes"];
  // The option lines the core reads (name=value), one for each option the form has set. The
  // columns' choices are the map option's (map_FIELD); the report box asks for the report file.
  function optionLines() {
    const lines = [];
    for (const option of studyOptions) {
      if (option.name === "report") continue;
      if (option.name === "map") {
        for (const field of fields) {
          const select = $(`${option.field}${field}`);
          if (!select || select.value === "*") continue;
          lines.push(`map=${field}=${select.value === "-" ? "" : select.value}`);
        }
        continue;
      }
      const element = $(option.field);
      if (option.kind === "flag") {
        if (element.checked) lines.push(`${option.name}=1`);
      } else if (element.value !== "") {
        lines.push(`${option.name}=${element.value}`);
      }
    }
    return lines.join("\n");
  }
  async function showHeader() {
    if (!file) return;
    const head = new Uint8Array(await file.slice(0, 1 << 16).arrayBuffer());
    const at = core._malloc(Math.max(1, head.length));
    core.HEAPU8.set(head, at);
    const header = qw.csvHeader(at, head.length,
      optionLines().split("\n").filter((l) => /^(delimiter|encoding)=/.test(l)).join("\n"));
    core._free(at);
    $("csvOptions").hidden = false;
    if (header.error) {
      $("csvHeader").textContent = header.error;
      return;
    }
    const delimiterName = { ",": "comma", ";": "semicolon", "\t": "tab" }[header.delimiter] || header.delimiter;
    $("csvHeader").textContent = `${file.name}: ${header.columns.length} columns (${delimiterName}, ${header.encoding}): ${header.columns.join(" | ")}` +
      (header.invalidBytes ? ` (Some names hold bytes that are no ${header.encoding} text: choose the file's encoding under Encoding, Windows-1252 for a file saved by Excel on Windows.)` : "");
    const box = $("csvColumns");
    box.querySelectorAll("span.map").forEach((span) => span.remove());
    for (const field of fields) {
      const span = document.createElement("span");
      span.className = "map";
      const label = document.createElement("label");
      label.htmlFor = `map_${field}`;
      label.textContent = field;
      const select = document.createElement("select");
      select.id = `map_${field}`;
      select.add(new Option(`its own name (${field})`, "*"));
      select.add(new Option("no column", "-"));
      for (const column of header.columns) select.add(new Option(column, column));
      span.append(label, " ", select);
      box.appendChild(span);
    }
  }
  // The last run's downloads, withdrawn when the next file is chosen or scored: their links go,
  // and so do the browser's own references to their data (freed when the page's garbage is next
  // collected, where the data is in memory).
  function withdrawOffers() {
    for (const link of $("csvDownloads").querySelectorAll("a")) {
      URL.revokeObjectURL(link.href);
      offered.delete(link.download);
    }
    $("csvDownloads").textContent = "";
  }
  function chooseFile(chosenFile) {
    file = chosenFile;
    withdrawOffers();
    $("csvStatus").textContent = "";
    showHeader();
  }
  $("csvFile").addEventListener("change", () => chooseFile($("csvFile").files[0] || null));
  $("optDelimiter").addEventListener("change", showHeader);
  $("optEncoding").addEventListener("change", showHeader);
  const zone = $("dropZone");
  zone.addEventListener("dragover", (event) => { event.preventDefault(); zone.classList.add("over"); });
  zone.addEventListener("dragleave", () => zone.classList.remove("over"));
  zone.addEventListener("drop", (event) => {
    event.preventDefault();
    zone.classList.remove("over");
    if (event.dataTransfer.files.length > 0) chooseFile(event.dataTransfer.files[0]);
  });
  const kSlice = 1 << 20;  // the bytes of the file the worker holds at a time
  function scoreFile() {
    if (!file) return Promise.resolve(null);
    if (!worker) {
      worker = new Worker(URL.createObjectURL(new Blob([workerSource()], { type: "text/javascript" })));
      worker.postMessage({ kind: "start", wasm });
    }
    const progress = $("csvProgress");
    const status = $("csvStatus");
    const withReport = $("optReport").checked;
    const base = file.name.replace(/\.[^.]*$/, "");
    status.textContent = `Scoring ${file.name}…`;
    withdrawOffers();
    progress.value = 0;
    progress.hidden = file.size < (1 << 20);  // large files show how far they have come
    $("cmdScoreCsv").disabled = true;
    // A file that cannot be read, or a worker that fails (out of memory, say), ends the run with
    // a message and the button ready again; nothing is offered.
    const failed = (why) => {
      progress.hidden = true;
      $("cmdScoreCsv").disabled = false;
      status.textContent = `The file could not be scored: ${why}`;
      return { status: 2, errors: why };
    };
    // The worker asks for the file a slice at a time; the outputs come back as Blobs.
    const chosen = file;
    return new Promise((resolve) => {
      worker.onerror = (event) => {
        event.preventDefault();
        worker.terminate();
        worker = null;
        resolve(failed(event.message || "the page's worker stopped"));
      };
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.kind === "progress") {
          progress.value = m.total > 0 ? m.done / m.total : 1;
          return;
        }
        if (m.kind === "next") {
          // The next slice, as the worker asks for it; none at the end.
          if (m.at >= chosen.size) {
            worker.postMessage({ kind: "slice", bytes: null });
            return;
          }
          chosen.slice(m.at, m.at + kSlice).arrayBuffer().then(
            (bytes) => worker && worker.postMessage({ kind: "slice", bytes }, [bytes]),
            () => worker && worker.postMessage({ kind: "slice", error: true }));
          return;
        }
        if (m.kind === "failed") {
          worker.terminate();
          worker = null;
          resolve(failed(`the page's worker stopped: ${m.why}`));
          return;
        }
        progress.hidden = true;
        $("cmdScoreCsv").disabled = false;
        const words = { 0: "Every row scored.", 1: "Some rows refused; the others are scored.", 2: "The file could not be scored." };
        status.textContent = `${words[m.status]} ${m.errors}`.trim();
        const links = $("csvDownloads");
        const extension = $("optFormat").value === "jsonl" ? "jsonl" : "csv";
        const offer = (name, data, type) => {
          const link = document.createElement("a");
          const blob = new Blob([data], { type });  // a Blob of the parts, not a copy
          offered.set(name, blob);
          link.href = URL.createObjectURL(blob);
          link.download = name;
          link.textContent = `Save ${name}`;
          links.append(link, " ");
        };
        if (m.status !== 2) {
          offer(`${base}-scored.${extension}`, m.output, "text/csv");
          if (withReport) offer(`${base}-reports.txt`, m.report, "text/plain");
        }
        resolve(m);
      };
      worker.postMessage({ kind: "run", size: chosen.size, options: optionLines(), withReport });
    });
  }
  $("cmdScoreCsv").addEventListener("click", scoreFile);

  // For the page's own tests and for scripts: the module's answers without the controls.
  window.quillon = { compute, scoreFile, chartSvg, chartShapes, resultsFileText, optionLines, offered };
  // As the desktop's worksheet opens: the focus in the empty raw-score field.
  raw.focus();
  document.body.dataset.ready = "1";
  performance.mark("quillon-ready");
})();
