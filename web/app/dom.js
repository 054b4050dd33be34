// The page's document: an element by its id, a text's characters, and the files the page offers
// for download (kept by name, for scripts and tests).
export const $ = (id) => document.getElementById(id);

export const codePoints = (text) => Array.from(text);

export const offered = new Map();

export function download(name, parts, type) {
  const blob = new Blob(parts, { type });
  offered.set(name, blob);
  const url = URL.createObjectURL(blob);
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
