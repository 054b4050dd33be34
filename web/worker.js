// The page's worker: scores a whole CSV file with the core, off the page's main thread, and says
// how far it has come. It runs after the core's own script in the same blob (QuillonCore); its
// first message brings the WebAssembly's bytes.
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
    await handle(event);
  } catch (error) {
    fail(error);
  }
};

async function handle(event) {
  if (event.data.kind === "start") {
    // The core, and each of its exports wrapped once.
    coreReady = QuillonCore({
      wasmBinary: event.data.wasm,
      onProgress(done, total) {
        self.postMessage({ kind: "progress", done, total });
      },
      onAbort(what) {
        fail(`the scoring core stopped (${what || "aborted"})`);
      },
    }).then((core) => ({
      core,
      scoreCsv: core.cwrap("qw_score_csv", "number", ["number", "number", "string", "number"]),
      output: core.cwrap("qw_csv_output", "number", []),
      outputSize: core.cwrap("qw_csv_output_size", "number", []),
      report: core.cwrap("qw_csv_report", "number", []),
      reportSize: core.cwrap("qw_csv_report_size", "number", []),
      release: core.cwrap("qw_csv_release", null, []),
    }));
    return;
  }
  const { bytes, options, withReport } = event.data;
  const { core, scoreCsv, output, outputSize, report, reportSize, release } = await coreReady;
  const data = new Uint8Array(bytes);
  const at = core._malloc(Math.max(1, data.length));
  core.HEAPU8.set(data, at);
  const started = performance.now();
  const answer = JSON.parse(core.UTF8ToString(scoreCsv(at, data.length, options, withReport ? 1 : 0)));
  core._free(at);
  const copy = (pointer, size) => core.HEAPU8.slice(pointer, pointer + size).buffer;
  const scored = copy(output(), outputSize());
  const reports = copy(report(), reportSize());
  release();
  self.postMessage({ kind: "done", status: answer.status, errors: answer.errors, output: scored,
    report: reports, milliseconds: performance.now() - started }, [scored, reports]);
}
