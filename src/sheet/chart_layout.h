// The picture of one case laid out once, as shapes and texts at their places: the frequency
// distribution of its normative cell with the person's raw score marked, and below it the
// percentile scale with the rank as a point and its interval as a band. Plain C++: the desktop
// replays the shapes with QPainter, the page as SVG, so both show the same numbers at the same
// places.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sheet/chart_data.h"

namespace quillon {

// The picture's size in pixels, in the chart window, its saved files and the page alike.
inline constexpr int kChartWidth = 680;
inline constexpr int kChartHeight = 460;

struct ChartBox {
  double left = 0, top = 0, width = 0, height = 0;
  double right() const { return left + width; }
  double bottom() const { return top + height; }
  double centre_y() const { return top + height / 2; }
};

// Where the parts lie on a picture of `width` by `height` pixels.
struct ChartGeometry {
  ChartBox bars;   // the histogram's plot area: score 5 at the left, the largest count at the top
  ChartBox scale;  // the percentile scale: 0 at the left, 100 at the right
  double band_y = 0;  // the interval band's middle
  double BarWidth() const { return bars.width / 21; }
  double BarLeft(int score) const;
  double X(double percent) const { return scale.left + percent / 100 * scale.width; }
};
ChartGeometry ChartGeometryFor(double width, double height);

// Colours as 0xRRGGBB. The bars light for the sample, dark and outlined for the person's score,
// so that the mark keeps its meaning in grey-scale print and for colour-blind readers.
inline constexpr std::uint32_t kChartWhite = 0xFFFFFF;
inline constexpr std::uint32_t kChartBlack = 0x000000;
inline constexpr std::uint32_t kBarColour = 0x9DB7CF;
inline constexpr std::uint32_t kMarkedBarColour = 0xD55E00;
inline constexpr std::uint32_t kBandColour = 0x7FA7C9;

struct ChartShape {
  enum class Kind { kRect, kLine, kCircle, kText };
  enum class Align { kLeft, kCentre, kRight };
  Kind kind = Kind::kRect;
  // A rectangle or a text's box; a line from (left, top) to (right(), bottom()); a circle's
  // centre (left, top) and radius width.
  ChartBox box;
  bool filled = false;  // a rectangle or circle filled with `colour`, else outlined
  std::uint32_t colour = kChartBlack;
  double pen = 1;       // an outline's or a line's width
  // A text: centred on its box's height, aligned in its width; a vertical one reads upwards,
  // turned a quarter about its box's centre.
  std::string text;
  Align align = Align::kCentre;
  bool bold = false;
  bool vertical = false;
};

// A text's advance in the picture's 13-pixel font (bold where asked): each front end measures
// with its own font.
using ChartTextWidth = std::function<double(const std::string& text, bool bold)>;

struct ChartPicture {
  double width = 0, height = 0;
  std::vector<ChartShape> shapes;  // in drawing order
  // The numbers beside the band: the lower bound left of the band, the upper bound right of it,
  // the rank above the point; each as wide as its text and kept inside the picture, however
  // close the band lies to 0 or 100.
  ChartBox lower_label, upper_label, pr_label;
};

ChartPicture LayoutChart(const ChartData& data, double width, double height, const ChartTextWidth& width_of);

// The picture as JSON, as the page replays it: {"width":…,"height":…,"shapes":[{"kind":"rect"|
// "line"|"circle"|"text","x":…,"y":…,"w":…,"h":…,"filled":…,"colour":"#rrggbb","pen":…, and for
// a text "text":…,"align":"left"|"centre"|"right","bold":…,"vertical":…},…]}, numbers in the
// shortest form that reads back as the same double.
std::string ChartPictureJson(const ChartPicture& picture);

}  // namespace quillon
