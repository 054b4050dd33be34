// A whole study: a CSV file scored by the batch tool's rules in the page's worker, with the form's
// options (made from the core's one table of them), its columns' choices, and the downloads.
import { $, offered } from "./dom.js";

export function study({ core, qw, wasm, studyOptions }) {
  // An option the page's HTML does not lay out itself gets a field of its own here, labelled
  // with its help: a box for a flag, a text field for a value.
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
      if (option.name === "report" || option.name === "case-sheets" || option.name === "paper") continue;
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
    // The workers start while the form is filled in, so that they are ready for the click.
    if (file && !worker) startWorkers();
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
  // The worker's helpers, which score the pieces of rows its core cuts: as many as quillon-batch
  // takes threads beside its reading one (five threads at most), where the machine has them.
  let helpers = [];
  const helperCount = () => Math.min(Math.max(navigator.hardwareConcurrency || 1, 1), 5) - 1;
  // Every worker of the run ended: a failure in any one of them ends them all.
  function endWorkers() {
    if (worker) worker.terminate();
    for (const h of helpers) h.terminate();
    worker = null;
    helpers = [];
  }
  function startWorkers() {
    const url = URL.createObjectURL(new Blob([workerSource()], { type: "text/javascript" }));
    worker = new Worker(url);
    worker.postMessage({ kind: "start", wasm });
    const ports = [];
    for (let i = 0; i < helperCount(); ++i) {
      const h = new Worker(url);
      h.postMessage({ kind: "start", role: "helper", wasm });
      const channel = new MessageChannel();
      h.postMessage({ kind: "channel", port: channel.port2 }, [channel.port2]);
      ports.push(channel.port1);
      helpers.push(h);
    }
    worker.postMessage({ kind: "channels", ports }, ports);
  }
  function scoreFile() {
    if (!file) return Promise.resolve(null);
    if (!worker) startWorkers();
    const progress = $("csvProgress");
    const status = $("csvStatus");
    const withReport = $("optReport").checked;
    // The sheets' time is the run's start, their paper the browser's language's.
    const now = new Date();
    const sheets = $("optCaseSheets").checked ? {
      paper: Number(qw.paperForLocale(navigator.language || "")), year: now.getFullYear(),
      month: now.getMonth() + 1, day: now.getDate(), hour: now.getHours(), minute: now.getMinutes(),
    } : null;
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
    // The worker asks for the file a slice at a time; the outputs come back as Blobs. The slice
    // after the one asked for is read while the worker scores, so that it waits for none.
    const chosen = file;
    const read = (at) => {
      const bytes = chosen.slice(at, at + kSlice).arrayBuffer();
      bytes.catch(() => {});  // a read ahead that fails is told when its slice is asked for
      return bytes;
    };
    let ahead = null;
    return new Promise((resolve) => {
      const stopped = (event) => {
        event.preventDefault();
        endWorkers();
        resolve(failed(event.message || "the page's worker stopped"));
      };
      worker.onerror = stopped;
      for (const h of helpers) {
        h.onerror = stopped;
        h.onmessage = (event) => {
          if (event.data.kind !== "failed") return;
          endWorkers();
          resolve(failed(`the page's worker stopped: ${event.data.why}`));
        };
      }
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
          const asked = ahead && ahead.at === m.at ? ahead.bytes : read(m.at);
          ahead = m.at + kSlice < chosen.size ? { at: m.at + kSlice, bytes: read(m.at + kSlice) } : null;
          asked.then(
            (bytes) => worker && worker.postMessage({ kind: "slice", bytes }, [bytes]),
            () => worker && worker.postMessage({ kind: "slice", error: true }));
          return;
        }
        if (m.kind === "failed") {
          endWorkers();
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
          if (sheets) offer(`${base}-case-sheets.pdf`, m.sheets, "application/pdf");
        }
        resolve(m);
      };
      const post = (fonts) => worker.postMessage({ kind: "run", size: chosen.size, options: optionLines(),
        withReport, sheets, fonts });
      if (sheets) qw.ensureFonts().then(post, (error) => resolve(failed(String(error))));
      else post(null);
    });
  }
  $("cmdScoreCsv").addEventListener("click", scoreFile);
  return { scoreFile, optionLines };
}
