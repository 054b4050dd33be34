// The worksheet: the raw-score field under the core's key filter and length limit, the notes box,
// and Compute and Clear Data.
import { $, codePoints } from "./dom.js";

export function worksheet({ qw, about, showAll, isBoxOpen, results, chart }) {
  // ---- The raw-score field: the core's key filter and length limit. ----
  const raw = $("txtInput1");
  // The keys pressed while the field had the focus: a key's release counts only where its press
  // did. The Enter that closes a message box is pressed in the box; its release lands in the
  // field, before the box's answer has cut the text, and must not open the box again.
  const pressedInField = new Set();
  raw.addEventListener("keydown", (event) => {
    if (isBoxOpen()) return;
    pressedInField.add(event.code || event.key);
    if (event.ctrlKey || event.metaKey || event.altKey || event.key.length === 0) return;
    if (codePoints(event.key).length !== 1) return;  // Tab, Enter, arrows, Backspace, Delete
    const code = event.key.codePointAt(0) < 128 ? event.key.codePointAt(0) : 255;
    const answer = qw.filterKey(code);
    if (answer.pass === event.key) return;
    event.preventDefault();
    if (answer.pass !== "") raw.setRangeText(answer.pass, raw.selectionStart, raw.selectionEnd, "end");
    showAll(answer).then(() => raw.focus());
  });
  // Text that arrives other than by a plain key (typed with AltGr or Option, through a dead key or
  // an input method, pasted, dropped, filled in by the browser) passes the same key rules, a
  // character at a time: a refused one brings the field back to what it held, with the key
  // filter's warning; a comma becomes a point. Pasted or dropped text longer than the field takes
  // gets the length warning, as typing would.
  let accepted = raw.value;
  function limitLength() {
    const chars = codePoints(raw.value);
    if (chars.length <= about.inputMax) return;
    const answer = qw.limitInput(raw.value);
    showAll(answer).then(() => {
      raw.value = chars.slice(0, about.inputMax).join("");
      accepted = raw.value;
      raw.focus();
      raw.select();
    });
  }
  raw.addEventListener("keyup", (event) => {
    if (!pressedInField.delete(event.code || event.key) || isBoxOpen()) return;
    limitLength();
  });
  raw.addEventListener("beforeinput", () => { accepted = raw.value; });
  raw.addEventListener("input", (event) => {
    if (raw.value === accepted) return;
    let passed = "";
    let refusal = null;
    for (const c of codePoints(raw.value)) {
      const answer = qw.filterKey(c.codePointAt(0) < 128 ? c.codePointAt(0) : 255);
      if (answer.pass === "") refusal = refusal || answer;
      else passed += answer.pass;
    }
    if (refusal) {
      const caret = Math.min(raw.selectionStart, accepted.length);
      raw.value = accepted;
      raw.setSelectionRange(caret, caret);
      if (!isBoxOpen()) showAll(refusal).then(() => raw.focus());
      return;
    }
    if (passed !== raw.value) {
      const caret = raw.selectionStart;
      raw.value = passed;
      raw.setSelectionRange(caret, caret);
    }
    accepted = raw.value;
    if (event.inputType === "insertFromPaste" || event.inputType === "insertFromDrop" ||
        event.inputType === "insertReplacementText") {
      if (!isBoxOpen()) limitLength();
    }
  });

  // ---- The notes box: at most notesMax characters, read as the box shows its lines. ----
  const notes = $("memoComments");
  notes.addEventListener("input", () => {
    const chars = codePoints(notes.value);
    let excess = chars.length - about.notesMax;
    if (excess <= 0) return;
    // Refuse what was just typed or pasted: whole characters before the cursor.
    const end = codePoints(notes.value.slice(0, notes.selectionEnd)).length;
    const kept = chars.slice(0, Math.max(0, end - excess)).concat(chars.slice(end));
    const cursor = kept.slice(0, Math.max(0, end - excess)).join("").length;
    notes.value = kept.join("");
    notes.setSelectionRange(cursor, cursor);
  });
  // The notes' lines as the report takes them: the core wraps them from the text alone, at the
  // desktop box's width in characters, whatever this browser's fonts, zoom or window.
  const notesLines = () => qw.notesLines(notes.value);

  // ---- Compute and Clear Data. ----
  const chosen = (group) => {
    const item = document.querySelector(`input[name="${group}"]:checked`);
    return item ? Number(item.value) : -1;
  };
  function compute(entries) {
    return qw.compute(entries.age, entries.gender, entries.interval, entries.summary, entries.raw,
      $("Label1").textContent, entries.notes.join("\n"), $("lblComments").textContent,
      results.isEmpty() ? 1 : 0);
  }
  async function computeClick() {
    const answer = compute({
      age: chosen("Age_group"), gender: chosen("Gender_Group"), interval: chosen("Interval_reqd"),
      summary: chosen("want_summary"), raw: raw.value, notes: notesLines(),
    });
    await showAll(answer);
    if (!answer.report) {
      raw.focus();
      return;
    }
    results.appendReport(answer.report);
    results.caseComputed(new Date());
    chart.drawChart(answer.chart);
    const c = answer.chart;
    $("resultsStatus").textContent =
      `Report added: percentile rank ${c.prText}, ${c.level}% interval ${c.lowerText} to ${c.upperText}.`;
  }
  $("cmdCompute").addEventListener("click", computeClick);
  $("btnclearData").addEventListener("click", () => {
    raw.value = "";
    notes.value = "";
    raw.focus();
  });
  return { compute, focus: () => raw.focus() };
}
