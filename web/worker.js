// The page's worker: scores a whole CSV file with the core, off the page's main thread. It runs
// after the core's own script in the same blob (QuillonCore); its first message brings the
// WebAssembly's bytes. The page hands the file over a slice at a time, as the worker asks for
// them, and the outputs go to a scratch file of the page's own storage where the browser gives
// the page one (Firefox does, for a page opened from the disk), otherwise to Blob parts: the
// core's memory stays small whatever the file's size, and every engine reads the file as the
// page does.
// The same script is each of its helpers: where the machine has the processors, the page starts
// a few beside it, each with a core of its own, and gives the worker a channel to each. The
// worker's core cuts the file's rows into pieces, the helpers score them, and the core takes
// them back in the file's order, as quillon-batch's threads do.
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
    if (event.data.role === "helper" || helper) await helperHandle(event.data);
    else await handle(event.data);
  } catch (error) {
    fail(error);
  }
};

// A helper: its core scores the pieces that come over its channel, one after the other, and
// sends each back with its output and result.
let helper = false;
async function helperHandle(message) {
  if (message.kind === "start") {
    helper = true;
    coreReady = QuillonCore({
      wasmBinary: message.wasm,
      onAbort(what) {
        fail(`the scoring core stopped (${what || "aborted"})`);
      },
    }).then((core) => ({
      core,
      begin: core.cwrap("qw_piece_begin", "number", ["string", "number", "number"]),
      score: core.cwrap("qw_piece_score", "number", ["number", "number", "number"]),
    }));
    return;
  }
  if (message.kind !== "channel") return;
  let queue = Promise.resolve();
  message.port.onmessage = (event) => {
    queue = queue.then(() => scorePiece(message.port, event.data)).catch(fail);
  };
}
async function scorePiece(port, message) {
  const qw = await coreReady;
  const core = qw.core;
  const into = (bytes) => {
    const at = core._malloc(Math.max(1, bytes.length));
    core.HEAPU8.set(bytes, at);
    return at;
  };
  if (message.kind === "begin") {
    const setup = new Uint8Array(message.setup);
    const at = into(setup);
    const answer = JSON.parse(core.UTF8ToString(qw.begin(message.options, at, setup.length)));
    core._free(at);
    if (answer.error) throw new Error(answer.error);
    return;
  }
  const bytes = new Uint8Array(message.bytes);
  const at = into(bytes);
  const where = new Int32Array(core.HEAPU8.buffer, qw.score(at, bytes.length, message.rowsBefore), 4).slice();
  core._free(at);
  const output = core.HEAPU8.slice(where[0], where[0] + where[1]);
  const result = core.HEAPU8.slice(where[2], where[2] + where[3]);
  port.postMessage({ kind: "scored", run: message.run, sequence: message.sequence, output, result },
    [output.buffer, result.buffer]);
}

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

// The helpers' channels, and the pieces of the run a helper may hold before the worker reads on:
// enough that none waits while the next slice is cut.
let channels = [];
const kPiecesEach = 4;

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
      // The run's pieces, each copied out to the helper whose turn it is.
      piecesBegin(setup, size) {
        const bytes = this.HEAPU8.slice(setup, setup + size);
        for (const port of channels) port.postMessage({ kind: "begin", options: run.options, setup: bytes });
      },
      givePiece(sequence, text, size, rowsBefore) {
        const bytes = this.HEAPU8.slice(text, text + size);
        channels[sequence % channels.length].postMessage(
          { kind: "piece", run: run.number, sequence, rowsBefore, bytes }, [bytes.buffer]);
      },
    }).then((core) => ({
      core,
      start: core.cwrap("qw_run_start", "number", ["number", "string", "number", "number", "number", "number",
        "number", "number", "number"]),
      feed: core.cwrap("qw_run_feed", "number", ["number", "number"]),
      finish: core.cwrap("qw_run_finish", "number", ["number"]),
      provideFont: core.cwrap("qw_provide_font", "number", ["number", "number", "number"]),
      handPieces: core.cwrap("qw_run_hand_pieces", "number", []),
      deliver: core.cwrap("qw_run_deliver", "number", ["number", "number", "number", "number", "number"]),
      piecesOut: core.cwrap("qw_run_pieces_out", "number", []),
      awaiting: core.cwrap("qw_run_awaiting", "number", []),
    }));
    return;
  }
  if (message.kind === "channels") {
    channels = message.ports;
    for (const port of channels) {
      port.onmessage = (event) => {
        try {
          scored(event.data);
        } catch (error) {
          fail(error);
        }
      };
    }
    return;
  }
  const qw = await coreReady;
  const json = (pointer) => JSON.parse(qw.core.UTF8ToString(pointer));
  if (message.kind === "run") {
    run = { id: run ? run.id : Math.random().toString(36).slice(2, 10), number: run ? run.number + 1 : 0,
      size: message.size, read: 0, started: performance.now(), buffer: qw.core._malloc(1),
      options: message.options, pieces: false, ended: false, readError: false, awaiting: false, paused: false,
      over: false };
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
    if (answer.error) return done(qw, { status: 2, errors: answer.error });
    run.pieces = channels.length > 0 && qw.handPieces() === 1;
    self.postMessage({ kind: "next", at: 0 });
    return;
  }
  // A slice of the file, or its end (no bytes), or a failure to read it.
  if (message.error || !message.bytes) {
    run.ended = true;
    run.readError = Boolean(message.error);
    return goOn(qw);
  }
  const bytes = new Uint8Array(message.bytes);
  qw.core._free(run.buffer);
  run.buffer = qw.core._malloc(Math.max(1, bytes.length));
  qw.core.HEAPU8.set(bytes, run.buffer);
  run.read += bytes.length;
  self.postMessage({ kind: "progress", done: run.read, total: run.size });
  if (qw.feed(run.buffer, bytes.length) === 0) return finish(qw);
  run.awaiting = run.pieces && qw.awaiting() === 1;
  run.paused = true;
  goOn(qw);
}

// A piece back from a helper, for the run it was given by; one of an earlier run is let go.
async function scored(message) {
  const qw = await coreReady;
  if (!run || run.over || message.run !== run.number) return;
  const core = qw.core;
  const output = core._malloc(Math.max(1, message.output.length));
  core.HEAPU8.set(message.output, output);
  const result = core._malloc(Math.max(1, message.result.length));
  core.HEAPU8.set(message.result, result);
  const going = qw.deliver(message.sequence, output, message.output.length, result, message.result.length);
  core._free(output);
  core._free(result);
  if (going === 0) return finish(qw);
  goOn(qw);
}

// What the run does next, now that a slice is in or a piece is back: read on once the helpers
// hold few enough pieces; go on past a row too long for a piece, or finish, once they hold none.
function goOn(qw) {
  if (run.over) return;
  const out = run.pieces ? qw.piecesOut() : 0;
  if (run.awaiting) {
    if (out > 0) return;
    run.awaiting = false;
    if (qw.feed(run.buffer, 0) === 0) return finish(qw);
  }
  if (run.ended) {
    if (out === 0) finish(qw);
    return;
  }
  if (run.paused && out < kPiecesEach * channels.length) {
    run.paused = false;
    self.postMessage({ kind: "next", at: run.read });
  }
}

function finish(qw) {
  const answer = JSON.parse(qw.core.UTF8ToString(qw.finish(run.readError ? 1 : 0)));
  if (answer.piecesOut) return;  // the last pieces, given at the end: finished once they are back
  done(qw, answer);
}

async function done(qw, answer) {
  run.over = true;
  const output = await sinks[0].close();
  const report = await sinks[1].close();
  const sheets = await sinks[2].close();
  sinks = [null, null, null];
  self.postMessage({ kind: "done", status: answer.status, errors: answer.errors, output, report, sheets,
    milliseconds: performance.now() - run.started });
  qw.core._free(run.buffer);
  run.buffer = 0;
}
