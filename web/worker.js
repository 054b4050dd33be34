// The page's worker: scores a whole CSV file with the core, off the page's main thread. It runs
// after the core's own script in the same blob (QuillonCore); its first message brings the
// WebAssembly's bytes. The page hands the file over a slice at a time, as the worker asks for
// them, and the outputs go to a scratch file of the page's own storage where the browser gives
// the page one (Firefox does, for a page opened from the disk), otherwise to Blob parts: the
// core's memory stays small whatever the file's size, and every engine reads the file as the
// page does.
"use strict";
let coreReady = null;

// Every failure, whatever its form (an exception, a rejected promise, the WebAssembly's abort,
// out of memory), reaches the page as one message; the page then ends this worker, which frees
// all its memory.
const fail = (why) => self.postMessage({ kind: "failed", why: String(why && why.message || why) });
self.addEventListener("unhandledrejection", (event) => {
  event.preventDefault();
  fail(event.reason);
});

self.onmessage = async (event) => {
  try {
    await handle(event.data);
  } catch (error) {
    fail(error);
  }
};

// The run under way: where its three outputs go, how far it has read, its started time.
let sinks = [null, null, null];
let run = null;
let fontsGiven = false;  // the sheet's fallback fonts, handed to this worker's core once

// An output kept on the disk: a file of the page's private storage, written as the core hands
// its pieces over; the download then reads it from the disk, and the browser's memory holds
// none of it. The files of a run are removed when the next run starts; those a closed page
// left behind, a day later.
const kScratchPrefix = "quillon-scratch-";
async function scratchRoot() {
  try {
    return await navigator.storage.getDirectory();
  } catch (error) {
    return null;  // no storage of its own for this page here: the outputs stay in memory
  }
}
async function diskSink(root, name) {
  const handle = await root.getFileHandle(name, { create: true });
  const access = await handle.createSyncAccessHandle();
  access.truncate(0);
  return {
    at: 0,
    write(bytes) {
      if (access.write(bytes, { at: this.at }) !== bytes.length) throw new Error("the browser's storage for this page is full");
      this.at += bytes.length;
    },
    async close() {
      access.flush();
      access.close();
      return handle.getFile();
    },
    discard() {
      try { access.close(); } catch (error) { /* already closed */ }
    },
  };
}
// The core's pieces gathered 4 MiB at a time into a Blob part: a Blob costs the browser a round
// trip to its own process, too many for a piece each.
const kPart = 4 << 20;
function memorySink() {
  const parts = [];
  let part = null;
  let used = 0;
  // A Blob copies what it is made of: the part is filled again.
  const flush = () => {
    if (used > 0) parts.push(new Blob([part.subarray(0, used)]));
    used = 0;
  };
  return {
    write(bytes) {
      if (bytes.length >= kPart) {
        flush();
        parts.push(new Blob([bytes]));
        return;
      }
      if (used + bytes.length > kPart) flush();
      if (!part) part = new Uint8Array(kPart);
      part.set(bytes, used);
      used += bytes.length;
    },
    async close() {
      flush();
      part = null;
      return new Blob(parts);
    },
    discard() { part = null; },
  };
}
async function removeScratch(root, keep) {
  if (!root) return;
  const dayAgo = Date.now() - 86400000;
  for await (const [name, handle] of root.entries()) {
    if (!name.startsWith(kScratchPrefix) || keep(name)) continue;
    try {
      if (name.startsWith(kScratchPrefix + run.id) || (await handle.getFile()).lastModified < dayAgo) {
        await root.removeEntry(name);
      }
    } catch (error) { /* in use by another page, or gone already */ }
  }
}
async function openSinks(withReport, withSheets) {
  const root = await scratchRoot();
  const names = [`${kScratchPrefix}${run.id}-${run.number}-scored`, `${kScratchPrefix}${run.id}-${run.number}-reports`,
    `${kScratchPrefix}${run.id}-${run.number}-sheets`];
  await removeScratch(root, (name) => names.includes(name));
  const open = async (name) => {
    if (!root) return memorySink();
    try {
      return await diskSink(root, name);
    } catch (error) {
      return memorySink();
    }
  };
  sinks = [await open(names[0]), withReport ? await open(names[1]) : memorySink(),
    withSheets ? await open(names[2]) : memorySink()];
}

async function handle(message) {
  if (message.kind === "start") {
    // The core, and each of its exports wrapped once.
    coreReady = QuillonCore({
      wasmBinary: message.wasm,
      onAbort(what) {
        fail(`the scoring core stopped (${what || "aborted"})`);
      },
      // A view of the core's memory, which each sink copies before the core goes on.
      writeOutputPiece(which, data, size) {
        sinks[which].write(this.HEAPU8.subarray(data, data + size));
      },
    }).then((core) => ({
      core,
      start: core.cwrap("qw_run_start", "number", ["number", "string", "number", "number", "number", "number",
        "number", "number", "number"]),
      feed: core.cwrap("qw_run_feed", "number", ["number", "number"]),
      finish: core.cwrap("qw_run_finish", "number", ["number"]),
      provideFont: core.cwrap("qw_provide_font", "number", ["number", "number", "number"]),
    }));
    return;
  }
  const qw = await coreReady;
  const json = (pointer) => JSON.parse(qw.core.UTF8ToString(pointer));
  const done = async (answer) => {
    const output = await sinks[0].close();
    const report = await sinks[1].close();
    const sheets = await sinks[2].close();
    sinks = [null, null, null];
    self.postMessage({ kind: "done", status: answer.status, errors: answer.errors, output, report, sheets,
      milliseconds: performance.now() - run.started });
    qw.core._free(run.buffer);
    run.buffer = 0;
  };
  if (message.kind === "run") {
    run = { id: run ? run.id : Math.random().toString(36).slice(2, 10), number: run ? run.number + 1 : 0,
      size: message.size, read: 0, started: performance.now(), buffer: qw.core._malloc(1) };
    if (message.fonts && !fontsGiven) {
      message.fonts.forEach((bytes, i) => {
        const at = qw.core._malloc(Math.max(1, bytes.length));
        qw.core.HEAPU8.set(bytes, at);
        qw.provideFont(i, at, bytes.length);
        qw.core._free(at);
      });
      fontsGiven = true;
    }
    await openSinks(message.withReport, Boolean(message.sheets));
    const s = message.sheets;  // {paper, year, month, day, hour, minute}, or null
    const answer = json(qw.start(message.size, message.options, message.withReport ? 1 : 0, s ? s.paper : -1,
      s ? s.year : 0, s ? s.month : 0, s ? s.day : 0, s ? s.hour : 0, s ? s.minute : 0));
    if (answer.error) return done({ status: 2, errors: answer.error });
    self.postMessage({ kind: "next", at: 0 });
    return;
  }
  // A slice of the file, or its end (no bytes), or a failure to read it.
  if (message.error || !message.bytes) return done(json(qw.finish(message.error ? 1 : 0)));
  const bytes = new Uint8Array(message.bytes);
  qw.core._free(run.buffer);
  run.buffer = qw.core._malloc(Math.max(1, bytes.length));
  qw.core.HEAPU8.set(bytes, run.buffer);
  run.read += bytes.length;
  self.postMessage({ kind: "progress", done: run.read, total: run.size });
  if (qw.feed(run.buffer, bytes.length) === 0) return done(json(qw.finish(0)));
  self.postMessage({ kind: "next", at: run.read });
}
