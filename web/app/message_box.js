// The message box: one box at a time, OK by Enter, Escape or a click, and the beep before the
// boxes the core asks for while typing.
import { $ } from "./dom.js";

export function messageBox() {
  const box = $("messageBox");
  let boxClosed = null;
  $("messageOk").addEventListener("click", () => box.close());
  // The box keeps the focus: Tab stays on its one button instead of leaving for the browser.
  box.addEventListener("keydown", (event) => {
    if (event.key !== "Tab") return;
    event.preventDefault();
    $("messageOk").focus();
  });
  box.addEventListener("close", () => boxClosed && boxClosed());
  function showBox(message) {
    return new Promise((resolve) => {
      $("messageTitle").textContent = message.kind;
      // A carriage return breaks the line, as in the desktop's boxes.
      $("messageText").textContent = message.text.replace(/\r/g, "\n");
      boxClosed = () => { boxClosed = null; resolve(); };
      box.showModal();
      $("messageOk").focus();
    });
  }
  let audio = null;
  function beep() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const gain = audio.createGain();
      gain.gain.value = 0.05;
      tone.frequency.value = 880;
      tone.connect(gain).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.12);
    } catch (e) { /* no sound here */ }
  }
  // The core's answer: its beep, then its boxes one after the other.
  async function showAll(answer) {
    if (answer.beep) beep();
    for (const message of answer.messages) await showBox(message);
  }
  return { showAll, isOpen: () => box.open };
}
