// The results: the reports one after the other, saved as results.txt (CR LF), cleared, printed.
import { $, download } from "./dom.js";

export function resultsWindow(onClear) {
  const results = $("memoResults");
  function appendReport(lines) {
    let text = lines.join("\n");
    if (results.value !== "" && !results.value.endsWith("\n")) text = "\n" + text;
    results.value += text;
    results.scrollTop = results.scrollHeight;
  }
  // The saved file holds the box's text, every line ending in CR LF, the last one included.
  const resultsFileText = () =>
    results.value === "" ? "" : results.value.replace(/\r?\n/g, "\r\n").replace(/(\r\n)?$/, "\r\n");
  $("cmdSaveOutput").addEventListener("click", () =>
    download("results.txt", [resultsFileText()], "text/plain"));
  $("cmdClearResults").addEventListener("click", () => {
    results.value = "";
    onClear();
    $("resultsStatus").textContent = "";
  });
  window.addEventListener("beforeprint", () => { $("printResults").textContent = resultsFileText(); });
  $("mnuPrint").addEventListener("click", () => window.print());
  return { isEmpty: () => results.value === "", appendReport, resultsFileText };
}
