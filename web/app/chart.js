// The chart of the last case: the desktop chart window's picture, as SVG. The core lays the
// picture out (the desktop's very shapes); this only replays it. The three numbers beside the
// band are measured here, in the page's font. The picture is laid out once a case, and Save as
// SVG keeps the one shown.
import { $, download } from "./dom.js";

const escape = (text) => String(text).replace(/[&<>"]/g, (c) => `&${{ "&": "amp", "<": "lt", ">": "gt", '"': "quot" }[c]};`);

export function chartPicture(qw) {
  const measure = document.createElement("canvas").getContext("2d");
  let lastSvg = null;
  function chartShapes(d) {
    measure.font = "13px Liberation Sans, Arial, sans-serif";
    const widthOf = (t) => measure.measureText(t).width;
    return qw.chartLayout(d.cell[0], d.cell[1], d.score, d.level, widthOf(d.lowerText),
      widthOf(d.upperText), widthOf(d.prText));
  }
  function chartSvg(d) {
    const picture = chartShapes(d);
    const w = picture.width, h = picture.height;
    const out = [];
    out.push(`<svg xmlns="http://www.w3.org/2000/svg" width="${w}" height="${h}" viewBox="0 0 ${w} ${h}" role="img" aria-labelledby="chartTitle chartDesc" font-family="Liberation Sans, Arial, sans-serif" font-size="13">`);
    out.push(`<title id="chartTitle">${escape(d.title)}</title>`);
    out.push(`<desc id="chartDesc">${escape(`Raw score ${d.score}: percentile rank ${d.prText} with its ${d.level}% interval (${d.lowerText} to ${d.upperText})`)}</desc>`);
    const anchors = { left: "start", centre: "middle", right: "end" };
    for (const s of picture.shapes) {
      if (s.kind === "rect" && s.filled) {
        out.push(`<rect x="${s.x}" y="${s.y}" width="${s.w}" height="${s.h}" fill="${s.colour}"/>`);
      } else if (s.kind === "rect") {
        out.push(`<rect x="${s.x}" y="${s.y}" width="${s.w}" height="${s.h}" fill="none" stroke="${s.colour}" stroke-width="${s.pen}"/>`);
      } else if (s.kind === "line") {
        // A one-pixel line across whole pixels, as the desktop draws it: through their centres.
        const dx = s.w === 0 ? 0.5 : 0, dy = s.h === 0 ? 0.5 : 0;
        out.push(`<path d="M${s.x + dx} ${s.y + dy}L${s.x + s.w + dx} ${s.y + s.h + dy}" stroke="${s.colour}" stroke-width="${s.pen}"/>`);
      } else if (s.kind === "circle") {
        out.push(`<circle cx="${s.x}" cy="${s.y}" r="${s.w}" fill="${s.colour}"/>`);
      } else {
        const cx = s.x + s.w / 2, cy = s.y + s.h / 2;
        const x = s.vertical ? cx : { left: s.x, centre: cx, right: s.x + s.w }[s.align];
        const extra = (s.bold ? ' font-weight="bold"' : "") +
          (s.vertical ? ` transform="rotate(-90 ${cx} ${cy})"` : "");
        out.push(`<text x="${x}" y="${cy}" text-anchor="${s.vertical ? "middle" : anchors[s.align]}" dominant-baseline="central" fill="${s.colour}"${extra}>${escape(s.text)}</text>`);
      }
    }
    out.push("</svg>");
    return out.join("");
  }
  function drawChart(d) {
    lastSvg = chartSvg(d);
    $("chartPicture").innerHTML = lastSvg;
    $("chart").hidden = false;
  }
  function clearChart() {
    lastSvg = null;
    $("chart").hidden = true;
  }
  $("cmdSaveSvg").addEventListener("click", () => {
    if (lastSvg) download("chart.svg", [lastSvg], "image/svg+xml");
  });
  return { chartShapes, chartSvg, drawChart, clearChart };
}
