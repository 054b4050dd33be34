// The page's worker: scores a whole CSV file with the core, off the page's main thread, and says
// how far it has come. It runs after the core's own script in the same blob (QuillonCore); its
// first message brings the WebAssembly's bytes. The file is read a slice at a time and the output
// kept as Blob parts, so that the core's memory stays small whatever the file's size.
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

// The run under way: its file, and the parts of its two outputs.
let input = null;
let parts = [[], []];
const slices = new FileReaderSync();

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
      readInputSlice(into, capacity, at) {
        const bytes = new Uint8Array(slices.readAsArrayBuffer(input.slice(at, at + capacity)));
        this.HEAPU8.set(bytes, into);
        return bytes.length;
      },
      writeOutputPiece(which, data, size) {
        parts[which].push(new Blob([this.HEAPU8.slice(data, data + size)]));
      },
    }).then((core) => ({
      core,
      scoreFile: core.cwrap("qw_score_file", "number", ["number", "string", "number"]),
    }));
    return;
  }
  const { file, options, withReport } = event.data;
  const { core, scoreFile } = await coreReady;
  input = file;
  parts = [[], []];
  const started = performance.now();
  const answer = JSON.parse(core.UTF8ToString(scoreFile(file.size, options, withReport ? 1 : 0)));
  const output = new Blob(parts[0]);
  const report = new Blob(parts[1]);
  input = null;
  parts = [[], []];
  self.postMessage({ kind: "done", status: answer.status, errors: answer.errors, output, report,
    milliseconds: performance.now() - started });
}
