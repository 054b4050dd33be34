// The page's worker: scores a whole CSV file with the core, off the page's main thread. It runs
// after the core's own script in the same blob (QuillonCore); its first message brings the
// WebAssembly's bytes. The page hands the file over a slice at a time, as the worker asks for
// them, and the outputs are kept as Blob parts: the core's memory stays small whatever the
// file's size, and every engine reads the file as the page does.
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

// The run under way: the parts of its two outputs, how far it has read, its started time.
let parts = [[], []];
let run = null;

async function handle(message) {
  if (message.kind === "start") {
    // The core, and each of its exports wrapped once.
    coreReady = QuillonCore({
      wasmBinary: message.wasm,
      onAbort(what) {
        fail(`the scoring core stopped (${what || "aborted"})`);
      },
      writeOutputPiece(which, data, size) {
        parts[which].push(new Blob([this.HEAPU8.slice(data, data + size)]));
      },
    }).then((core) => ({
      core,
      start: core.cwrap("qw_run_start", "number", ["number", "string", "number"]),
      feed: core.cwrap("qw_run_feed", "number", ["number", "number"]),
      finish: core.cwrap("qw_run_finish", "number", ["number"]),
    }));
    return;
  }
  const qw = await coreReady;
  const json = (pointer) => JSON.parse(qw.core.UTF8ToString(pointer));
  const done = (answer) => {
    const output = new Blob(parts[0]);
    const report = new Blob(parts[1]);
    parts = [[], []];
    self.postMessage({ kind: "done", status: answer.status, errors: answer.errors, output, report,
      milliseconds: performance.now() - run.started });
    qw.core._free(run.buffer);
    run = null;
  };
  if (message.kind === "run") {
    parts = [[], []];
    run = { size: message.size, read: 0, started: performance.now(), buffer: qw.core._malloc(1) };
    const answer = json(qw.start(message.size, message.options, message.withReport ? 1 : 0));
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
