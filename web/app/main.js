// The page: wires the controls to the core (QuillonCore, the same C++ as the desktop program and
// quillon-batch, compiled to WebAssembly). It keeps no rule of its own: key rules, checks,
// messages, reports, chart numbers and CSV scoring all come from the core. Each part is a module
// of its own; scripts/build-web.sh bundles them into the page's one script.
import { chartPicture } from "./chart.js";
import { startCore } from "./core.js";
import { $, offered } from "./dom.js";
import { messageBox } from "./message_box.js";
import { resultsWindow } from "./results.js";
import { study } from "./study.js";
import { worksheet } from "./worksheet.js";

(async () => {
  const { core, qw, wasm } = await startCore();
  const studyOptions = qw.options();
  const about = qw.describe();
  $("DescripFld").textContent = about.description;
  const { showAll, isOpen } = messageBox();
  const chart = chartPicture(qw);
  const results = resultsWindow(chart.clearChart, qw);
  const sheet = worksheet({ qw, about, showAll, isBoxOpen: isOpen, results, chart });
  const studyPart = study({ core, qw, wasm, studyOptions });

  // For the page's own tests and for scripts: the module's answers without the controls.
  window.quillon = {
    compute: sheet.compute, scoreFile: studyPart.scoreFile, chartSvg: chart.chartSvg,
    chartShapes: chart.chartShapes, resultsFileText: results.resultsFileText,
    optionLines: studyPart.optionLines, offered,
  };
  // As the desktop's worksheet opens: the focus in the empty raw-score field.
  sheet.focus();
  document.body.dataset.ready = "1";
  performance.mark("quillon-ready");
})();
