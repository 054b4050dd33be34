/*
 * Paints one case's chart in two parts: a histogram of the cell's counts above, a percentile scale
 * below. ChartLayoutFor fixes both areas from the picture's size alone, and the ChartLayout
 * methods turn scores and percents into x positions. DrawChart and ChartLabelsFor both start from
 * that layout, so the numbers stay beside the band they belong to. Later shapes cover earlier
 * ones, so the drawing order matters.
 */
#include "results/case_chart.h"

#include <QApplication>
#include <algorithm>
#include <cmath>

#include "engine/case_vocabulary.h"
#include "engine/norm_tables.h"
#include "text/number_format.h"

namespace quillon {
namespace {

// A round step for the count axis: 1, 2 or 5 times a power of ten, about five ticks.
int TickStep(int largest) {
  // For a largest count of 37 the raw step is 7.4 and the power 1; 1, 2 and 5 are too small, so
  // the step is 10 and the ticks are 0, 10, 20 and 30.
  const double raw = std::max(1, largest) / 5.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  // With a largest count of 1 the loop finds 0.2, which the cast makes 0; raising it to 1 keeps
  // DrawChart's tick loop advancing.
  for (double f : {1.0, 2.0, 5.0, 10.0})
    if (f * power >= raw) return std::max(1, static_cast<int>(f * power));
  return 1;
}

}  // namespace

// The divisor has to equal the number of scores from kMinRawScore to kMaxRawScore, or the last
// bars would miss the right edge of the plot area.
double ChartLayout::BarWidth() const { return bars.width() / 21; }
double ChartLayout::BarLeft(int score) const { return bars.left() + (score - kMinRawScore) * BarWidth(); }
double ChartLayout::X(double percent) const { return scale.left() + percent / 100 * scale.width(); }

// A picture of 600 by 400 gets bars from y 50 to 220 and 500 wide, and a scale from y 310 to 328
// and 460 wide, with band_y at 319.
ChartLayout ChartLayoutFor(QSize size) {
  ChartLayout l;
  const double w = size.width(), h = size.height();
  l.bars = QRectF(70, 50, w - 100, h * 0.55 - 50);
  // Room on both sides of the scale for a bound's number at 0 or 100.
  l.scale = QRectF(70, h * 0.55 + 90, w - 140, 18);
  l.band_y = l.scale.center().y();
  return l;
}

ChartLabels ChartLabelsFor(QSize size, const ChartData& d, const QFontMetricsF& metrics) {
  const ChartLayout l = ChartLayoutFor(size);
  const auto width = [&](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text)) + 2;
  };
  // A rectangle of width `w` whose left edge is `left`, moved inside the picture.
  const auto inside = [&](double left, double w, double top, double height) {
    // std::clamp needs its lower limit to be no greater than its upper one, so `w` may be at most
    // the picture's width less 4.
    left = std::clamp(left, 2.0, size.width() - 2.0 - w);
    return QRectF(left, top, w, height);
  };
  ChartLabels labels;
  const double lw = width(d.lower_text), uw = width(d.upper_text), pw = width(d.pr_text);
  labels.lower = inside(l.X(d.lower) - 5 - lw, lw, l.scale.top(), l.scale.height());
  labels.upper = inside(l.X(d.upper) + 5, uw, l.scale.top(), l.scale.height());
  labels.pr = inside(l.X(d.pr) - pw / 2, pw, l.scale.top() - 20, 16);
  return labels;
}

void DrawChart(QPainter& p, QSize size, const ChartData& d) {
  const ChartLayout l = ChartLayoutFor(size);
  p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
  QFont font = QApplication::font();
  font.setPixelSize(13);
  p.setFont(font);
  p.setPen(Qt::black);
  QFont bold = font;
  bold.setBold(true);
  p.setFont(bold);
  p.drawText(QRectF(0, 10, size.width(), 24), Qt::AlignCenter, QString::fromStdString(d.title));
  p.setFont(font);

  // The count axis, left of the plot area, and the scores below it.
  const int largest = *std::max_element(d.counts.begin(), d.counts.end());
  const int step = TickStep(largest);
  // At least 1, so that a cell whose counts are all 0 gives bars of no height instead of a
  // division by zero.
  const double top = std::max(largest, 1);
  p.drawLine(QPointF(l.bars.left() - 1, l.bars.top()), QPointF(l.bars.left() - 1, l.bars.bottom()));
  p.drawLine(QPointF(l.bars.left() - 1, l.bars.bottom()), QPointF(l.bars.right(), l.bars.bottom()));
  for (int v = 0; v <= largest; v += step) {
    const double y = l.bars.bottom() - v / top * l.bars.height();
    p.drawLine(QPointF(l.bars.left() - 6, y), QPointF(l.bars.left() - 1, y));
    p.drawText(QRectF(0, y - 8, l.bars.left() - 10, 16), Qt::AlignRight | Qt::AlignVCenter,
               QString::number(v));
  }
  p.save();
  // The origin moves to the axis's middle before the turn, so the text can be centred on (0, 0)
  // and reads upwards; save and restore keep the turn from everything drawn later.
  p.translate(14, l.bars.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-60, -8, 120, 16), Qt::AlignCenter, QStringLiteral("people"));
  p.restore();

  for (int s = kMinRawScore; s <= kMaxRawScore; ++s) {
    const int count = d.counts[s - kMinRawScore];
    const double height = count / top * l.bars.height();
    const QRectF bar(l.BarLeft(s) + 1, l.bars.bottom() - height, l.BarWidth() - 2, height);
    // Tested before the height, so this branch is also taken for a score that nobody in the sample
    // has.
    if (s == d.score) {
      p.fillRect(bar, QColor::fromRgb(kMarkedBarColour));
      p.setPen(QPen(Qt::black, 2));
      // Moved in by half the 2-pixel pen, which keeps the outline within the bar at the left, top
      // and right.
      p.drawRect(bar.adjusted(1, 1, -1, 0));
      p.setPen(Qt::black);
    } else if (height > 0) {
      p.fillRect(bar, QColor::fromRgb(kBarColour));
    }
    p.drawText(QRectF(l.BarLeft(s), l.bars.bottom() + 4, l.BarWidth(), 16), Qt::AlignCenter,
               QString::number(s));
  }
  p.drawText(QRectF(l.bars.left(), l.bars.bottom() + 22, l.bars.width(), 16), Qt::AlignCenter,
             QStringLiteral("raw score on the VOKS (the person's score marked)"));

  // The percentile scale, the interval as a band and the rank as a point.
  const double y = l.band_y;
  p.drawText(QRectF(0, l.scale.top() - 44, size.width(), 16), Qt::AlignCenter,
             QStringLiteral("percentile rank %1 with its %2% interval (%3 to %4)")
                 .arg(QString::fromStdString(d.pr_text))
                 .arg(d.level)
                 .arg(QString::fromStdString(d.lower_text), QString::fromStdString(d.upper_text)));
  p.fillRect(QRectF(l.X(d.lower), l.scale.top(), l.X(d.upper) - l.X(d.lower), l.scale.height()),
             QColor::fromRgb(kBandColour));
  // The band's ends reach above and below it, so that a narrow band still shows beside the point.
  for (const double x : {std::floor(l.X(d.lower)), std::ceil(l.X(d.upper)) - 1})
    p.drawLine(QPointF(x, l.scale.top() - 3), QPointF(x, l.scale.bottom() + 3));
  p.drawLine(QPointF(l.scale.left(), l.scale.bottom() + 6), QPointF(l.scale.right(), l.scale.bottom() + 6));
  for (int v = 0; v <= 100; v += 10) {
    const double x = l.X(v);
    p.drawLine(QPointF(x, l.scale.bottom() + 6), QPointF(x, l.scale.bottom() + 11));
    p.drawText(QRectF(x - 20, l.scale.bottom() + 12, 40, 16), Qt::AlignCenter, QString::number(v));
  }
  // Smoothing is on for the circle alone; the straight lines and bars are drawn without it. The
  // circle comes after the band so that it lies on top.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setBrush(Qt::black);
  p.drawEllipse(QPointF(l.X(d.pr), y), 4.5, 4.5);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setBrush(Qt::NoBrush);
  // The numbers beside the band: the bounds outside its ends, the rank above the point.
  const ChartLabels labels = ChartLabelsFor(size, d, QFontMetricsF(font, p.device()));
  p.drawText(labels.lower, Qt::AlignRight | Qt::AlignVCenter, QString::fromStdString(d.lower_text));
  p.drawText(labels.upper, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(d.upper_text));
  p.drawText(labels.pr, Qt::AlignCenter, QString::fromStdString(d.pr_text));
}

}  // namespace quillon
