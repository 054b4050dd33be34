// The results: the reports one after the other, saved as results.txt (CR LF), cleared, printed.
import { $, download } from "./dom.js";

export function resultsWindow(onClear, qw) {
  const results = $("memoResults");
  const sheetButton = $("cmdSaveCaseSheet");
  let caseTime = null;  // when the last case was computed
  // The sheet of the last case, on the paper of the browser's language, as every front end
  // makes it.
  function caseComputed(when) {
    caseTime = when;
    sheetButton.disabled = false;
  }
  sheetButton.addEventListener("click", async () => {
    if (!caseTime) return;
    await qw.ensureFonts();
    const made = qw.caseSheetBytes(Number(qw.paperForLocale(navigator.language || "")), caseTime);
    if (made.error) {
      $("resultsStatus").textContent = made.error;
      return;
    }
    download("case-sheet.pdf", [made.bytes], "application/pdf");
  });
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
    caseTime = null;
    sheetButton.disabled = true;
    qw.clearCases();
    onClear();
    $("resultsStatus").textContent = "";
  });
  window.addEventListener("beforeprint", () => { $("printResults").textContent = resultsFileText(); });
  $("mnuPrint").addEventListener("click", () => window.print());
  return { isEmpty: () => results.value === "", appendReport, resultsFileText, caseComputed };
}
