// The core (QuillonCore: the same C++ as the desktop program and quillon-batch, compiled to
// WebAssembly), started with the bytes the page holds as base64, so that it fetches nothing. Each
// export is wrapped once with its argument types; each answers JSON.
export async function startCore() {
  const wasm = Uint8Array.from(atob(document.getElementById("quillonWasm").textContent.trim()),
    (c) => c.charCodeAt(0));
  const core = await QuillonCore({ wasmBinary: wasm });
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
    caseSheet: wrap("qw_case_sheet", ["number", "number", "number", "number", "number", "number"]),
    clearCases: wrap("qw_clear_cases", []),
    paperForLocale: wrap("qw_paper_for_locale", ["string"]),
  };
  // The sheet's fallback fonts, which the page carries compressed: unpacked and handed to the
  // core the first time a sheet is made, and kept for the worker's core.
  let fonts = null;
  qw.ensureFonts = async () => {
    if (fonts) return fonts;
    const unpacked = [];
    for (let i = 0; document.getElementById(`quillonFont${i}`); ++i) {
      const packed = Uint8Array.from(atob(document.getElementById(`quillonFont${i}`).textContent.trim()),
        (c) => c.charCodeAt(0));
      const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip"));
      unpacked.push(new Uint8Array(await new Response(stream).arrayBuffer()));
    }
    const provide = core.cwrap("qw_provide_font", "number", ["number", "number", "number"]);
    unpacked.forEach((bytes, i) => {
      const at = core._malloc(Math.max(1, bytes.length));
      core.HEAPU8.set(bytes, at);
      provide(i, at, bytes.length);
      core._free(at);
    });
    fonts = unpacked;
    return fonts;
  };
  // The sheet of the last case as bytes, or its {error}.
  qw.caseSheetBytes = (paper, when) => {
    const answer = qw.caseSheet(paper, when.getFullYear(), when.getMonth() + 1, when.getDate(),
      when.getHours(), when.getMinutes());
    if (answer.error) return answer;
    return { bytes: core.HEAPU8.slice(answer.pointer, answer.pointer + answer.size) };
  };
  return { core, qw, wasm };
}
