// The page's worker: scores a whole CSV file with the core, off the page's main thread, and says
// how far it has come. It runs after the core's own script in the same blob (QuillonCore); its
// first message brings the WebAssembly's bytes.
"use strict";
let coreReady = null;

self.onmessage = async (event) => {
  if (event.data.kind === "start") {
    coreReady = QuillonCore({
      wasmBinary: event.data.wasm,
      onProgress(done, total) {
        self.postMessage({ kind: "progress", done, total });
      },
    });
    return;
  }
  const { bytes, options, withReport } = event.data;
  const core = await coreReady;
  const data = new Uint8Array(bytes);
  const at = core._malloc(Math.max(1, data.length));
  core.HEAPU8.set(data, at);
  const started = performance.now();
  const answer = JSON.parse(core.UTF8ToString(core.ccall("qw_score_csv", "number",
    ["number", "number", "string", "number"], [at, data.length, options, withReport ? 1 : 0])));
  core._free(at);
  const copy = (pointer, size) => core.HEAPU8.slice(pointer, pointer + size).buffer;
  const output = copy(core.ccall("qw_csv_output", "number", [], []),
    core.ccall("qw_csv_output_size", "number", [], []));
  const report = copy(core.ccall("qw_csv_report", "number", [], []),
    core.ccall("qw_csv_report_size", "number", [], []));
  core.ccall("qw_csv_release", null, [], []);
  self.postMessage({ kind: "done", status: answer.status, errors: answer.errors, output, report,
    milliseconds: performance.now() - started }, [output, report]);
};
