/*
 * Lays out a chart as a flat list of shapes and can write that list as JSON. The geometry is
 * worked out first from the picture's size alone; the layout then maps counts and percentages
 * through it and appends shapes from back to front, so a later shape covers an earlier one. Text
 * widths come from the caller's measuring function and affect just the three number labels beside
 * the band.
 */
#include "sheet/chart_layout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/norm_tables.h"
#include "text/json_text.h"
#include "text/number_format.h"

namespace quillon {
namespace {

// A round step for the count axis: 1, 2 or 5 times a power of ten, about five ticks.
int TickStep(int largest) {
  // A largest count of 243 gives raw 48.6 and power 10; 10 and 20 are too small, so the step is
  // 50. For 3, raw is 0.6 and power 0.1, and the step comes out as 1. The floor of 1 matters for a
  // largest count of 1, where 0.2 would be cut to 0 and the tick loop would never end.
  const double raw = std::max(1, largest) / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * power >= raw) return std::max(1, static_cast<int>(f * power));
  return 1;
}

class Shapes {
 public:
  explicit Shapes(std::vector<ChartShape>& out) : out_(out) {}
  void Fill(ChartBox box, std::uint32_t colour) {
    ChartShape& s = Add(ChartShape::Kind::kRect, box);
    s.filled = true;
    s.colour = colour;
  }
  void Outline(ChartBox box, double pen) { Add(ChartShape::Kind::kRect, box).pen = pen; }
  void Line(double x1, double y1, double x2, double y2) {
    // The box holds signed extents, so a line drawn leftwards or upwards has a negative width or
    // height and still ends at right() and bottom().
    Add(ChartShape::Kind::kLine, {x1, y1, x2 - x1, y2 - y1});
  }
  void Dot(double x, double y, double radius) {
    Add(ChartShape::Kind::kCircle, {x, y, radius, radius}).filled = true;
  }
  void Text(ChartBox box, std::string text, ChartShape::Align align = ChartShape::Align::kCentre,
            bool bold = false, bool vertical = false) {
    ChartShape& s = Add(ChartShape::Kind::kText, box);
    s.text = std::move(text);
    s.align = align;
    s.bold = bold;
    s.vertical = vertical;
  }

 private:
  // The reference points into the vector and holds only until the next shape is added, so callers
  // set their fields at once.
  ChartShape& Add(ChartShape::Kind kind, ChartBox box) {
    ChartShape& s = out_.emplace_back();
    s.kind = kind;
    s.box = box;
    return s;
  }
  std::vector<ChartShape>& out_;
};

}  // namespace

double ChartGeometry::BarLeft(int score) const { return bars.left + (score - kMinRawScore) * BarWidth(); }

ChartGeometry ChartGeometryFor(double w, double h) {
  ChartGeometry g;
  // At 680 by 460 the bars span x 70 to 650 and y 50 to 253, and the percentile scale x 70 to 610
  // from y 343. The gap between them holds the score numbers, two captions and the rank's label.
  g.bars = {70, 50, w - 100, h * 0.55 - 50};
  // Room on both sides of the scale for a bound's number at 0 or 100.
  g.scale = {70, h * 0.55 + 90, w - 140, 18};
  g.band_y = g.scale.centre_y();
  return g;
}

ChartPicture LayoutChart(const ChartData& d, double w, double h, const ChartTextWidth& width_of) {
  using Align = ChartShape::Align;
  const ChartGeometry g = ChartGeometryFor(w, h);
  ChartPicture picture;
  picture.width = w;
  picture.height = h;
  Shapes draw(picture.shapes);
  draw.Fill({0, 0, w, h}, kChartWhite);
  draw.Text({0, 10, w, 24}, d.title, Align::kCentre, true);

  // The count axis, left of the plot area, and the scores below it.
  const int largest = *std::max_element(d.counts.begin(), d.counts.end());
  const int step = TickStep(largest);
  // At least 1, so that a cell with no counts does not divide by zero.
  const double top = std::max(largest, 1);
  draw.Line(g.bars.left - 1, g.bars.top, g.bars.left - 1, g.bars.bottom());
  draw.Line(g.bars.left - 1, g.bars.bottom(), g.bars.right(), g.bars.bottom());
  // The last tick may lie below the tallest bar: with 243 and a step of 50 it is 200.
  for (int v = 0; v <= largest; v += step) {
    const double y = g.bars.bottom() - v / top * g.bars.height;
    draw.Line(g.bars.left - 6, y, g.bars.left - 1, y);
    draw.Text({0, y - 8, g.bars.left - 10, 16}, std::to_string(v), Align::kRight);
  }
  // The box is centred on x = 14 and turned about its centre, so its 120 pixels of width run along
  // the axis and the negative left edge does no harm.
  draw.Text({14 - 60, g.bars.centre_y() - 8, 120, 16}, "people", Align::kCentre, false, true);

  for (int s = kMinRawScore; s <= kMaxRawScore; ++s) {
    const double height = d.counts[s - kMinRawScore] / top * g.bars.height;
    // One pixel is left free on both sides, which parts neighbouring bars by two.
    const ChartBox bar{g.BarLeft(s) + 1, g.bars.bottom() - height, g.BarWidth() - 2, height};
    if (s == d.score) {
      draw.Fill(bar, kMarkedBarColour);
      // Drawn inset by one pixel, so that a stroke of width 2 centred on this edge stays within
      // the bar's sides and top.
      draw.Outline({bar.left + 1, bar.top + 1, bar.width - 2, bar.height - 1}, 2);
    } else if (height > 0) {
      draw.Fill(bar, kBarColour);
    }
    draw.Text({g.BarLeft(s), g.bars.bottom() + 4, g.BarWidth(), 16}, std::to_string(s));
  }
  draw.Text({g.bars.left, g.bars.bottom() + 22, g.bars.width, 16},
            "raw score on the VOKS (the person's score marked)");

  // The percentile scale, the interval as a band and the rank as a point.
  draw.Text({0, g.scale.top - 44, w, 16},
            "percentile rank " + d.pr_text + " with its " + std::to_string(d.level) + "% interval (" +
                d.lower_text + " to " + d.upper_text + ")");
  // The end lines that follow are snapped to whole pixels: bounds of 40.3 and 61.7 at width 680
  // lie at 287.62 and 403.18, and their lines at 287 and 403.
  draw.Fill({g.X(d.lower), g.scale.top, g.X(d.upper) - g.X(d.lower), g.scale.height}, kBandColour);
  // The band's ends reach above and below it, so that a narrow band still shows beside the point.
  for (const double x : {std::floor(g.X(d.lower)), std::ceil(g.X(d.upper)) - 1})
    draw.Line(x, g.scale.top - 3, x, g.scale.bottom() + 3);
  draw.Line(g.scale.left, g.scale.bottom() + 6, g.scale.right(), g.scale.bottom() + 6);
  for (int v = 0; v <= 100; v += 10) {
    const double x = g.X(v);
    draw.Line(x, g.scale.bottom() + 6, x, g.scale.bottom() + 11);
    draw.Text({x - 20, g.scale.bottom() + 12, 40, 16}, std::to_string(v));
  }
  // Added after the band, so the point stays visible on top of it.
  draw.Dot(g.X(d.pr), g.band_y, 4.5);

  // The numbers beside the band: the bounds outside its ends, the rank above the point.
  const auto inside = [w](double left, double width, double top, double height) {
    // Keeps a label two pixels from the picture's sides. std::clamp needs its low limit not above
    // its high one, so a label may be at most w - 4 wide.
    return ChartBox{std::clamp(left, 2.0, w - 2.0 - width), top, width, height};
  };
  const double lw = width_of(d.lower_text, false) + 2, uw = width_of(d.upper_text, false) + 2,
               pw = width_of(d.pr_text, false) + 2;
  picture.lower_label = inside(g.X(d.lower) - 5 - lw, lw, g.scale.top, g.scale.height);
  picture.upper_label = inside(g.X(d.upper) + 5, uw, g.scale.top, g.scale.height);
  picture.pr_label = inside(g.X(d.pr) - pw / 2, pw, g.scale.top - 20, 16);
  draw.Text(picture.lower_label, d.lower_text, Align::kRight);
  draw.Text(picture.upper_label, d.upper_text, Align::kLeft);
  draw.Text(picture.pr_label, d.pr_text);
  return picture;
}

std::string ChartPictureJson(const ChartPicture& picture) {
  using Kind = ChartShape::Kind;
  using Align = ChartShape::Align;
  // Negative zero compares equal to 0 and is replaced by plain zero, so the sign never reaches the
  // text.
  const auto number = [](double v) { return ShortestRoundTrip(v == 0 ? 0.0 : v); };
  std::string out = "{\"width\":" + number(picture.width) + ",\"height\":" + number(picture.height) +
                    ",\"shapes\":[";
  for (std::size_t i = 0; i < picture.shapes.size(); ++i) {
    const ChartShape& s = picture.shapes[i];
    char colour[8];
    // The mask holds the value to six hex digits, which with the # and the terminator fill the
    // eight bytes exactly.
    std::snprintf(colour, sizeof colour, "#%06x", static_cast<unsigned>(s.colour & 0xFFFFFF));
    out += i ? ",{" : "{";
    out += std::string("\"kind\":\"") +
           (s.kind == Kind::kRect ? "rect" : s.kind == Kind::kLine ? "line" : s.kind == Kind::kCircle ? "circle" : "text") +
           "\",\"x\":" + number(s.box.left) + ",\"y\":" + number(s.box.top) + ",\"w\":" + number(s.box.width) +
           ",\"h\":" + number(s.box.height) + ",\"filled\":" + (s.filled ? "true" : "false") +
           ",\"colour\":\"" + colour + "\",\"pen\":" + number(s.pen);
    if (s.kind == Kind::kText) {
      out += ",\"text\":";
      AppendJsonString(out, s.text);
      out += std::string(",\"align\":\"") +
             (s.align == Align::kLeft ? "left" : s.align == Align::kRight ? "right" : "centre") +
             "\",\"bold\":" + (s.bold ? "true" : "false") + ",\"vertical\":" + (s.vertical ? "true" : "false");
    }
    out += '}';
  }
  return out + "]}";
}

}  // namespace quillon
