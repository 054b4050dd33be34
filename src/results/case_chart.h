// The picture of one case: the frequency distribution of its normative cell with the person's
// raw score marked, and below it the percentile scale with the rank as a point and its interval
// as a band. Drawn with QPainter on any device: the window, a PNG image, a PDF page.
#pragma once

#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QSize>
#include <array>
#include <string>

#include "engine/case_scoring.h"
#include "results/chart_data.h"

namespace quillon {


// Where the parts lie on a picture of `size` pixels.
struct ChartLayout {
  QRectF bars;    // the histogram's plot area: score 5 at the left, the largest count at the top
  QRectF scale;   // the percentile scale: 0 at the left, 100 at the right
  double band_y = 0;  // the interval band's middle
  double BarLeft(int score) const;
  double BarWidth() const;
  double X(double percent) const;
};

ChartLayout ChartLayoutFor(QSize size);

// Where the numbers beside the band go: the lower bound left of the band, the upper bound right of
// it, the rank above the point; each wide enough for its text in `metrics` and kept inside the
// picture, however close the band lies to 0 or 100.
struct ChartLabels {
  QRectF lower, upper, pr;
};
ChartLabels ChartLabelsFor(QSize size, const ChartData& data, const QFontMetricsF& metrics);

// The bars' colours: light for the sample, dark and outlined for the person's score, so that the
// mark keeps its meaning in grey-scale print and for colour-blind readers.
inline constexpr QRgb kBarColour = 0xFF9DB7CF;
inline constexpr QRgb kMarkedBarColour = 0xFFD55E00;
inline constexpr QRgb kBandColour = 0xFF7FA7C9;

// Black on white, the program's 13-pixel font, whatever the desktop.
void DrawChart(QPainter& painter, QSize size, const ChartData& data);

}  // namespace quillon
