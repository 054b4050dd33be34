/*
 * Turns chart data into painter calls. DrawChart has the layout made for the painter's own device
 * and then replays the shapes in list order, so a later shape covers an earlier one. Measuring and
 * drawing both take their font from ChartFont; a change made to only one of them would put texts
 * out of line with the room laid out for them.
 */
#include "results/case_chart.h"

#include <QApplication>
#include <QFontMetricsF>

namespace quillon {
namespace {

QFont ChartFont(bool bold) {
  QFont font = QApplication::font();
  font.setPixelSize(13);
  font.setBold(bold);
  return font;
}

QRectF Rect(const ChartBox& b) { return QRectF(b.left, b.top, b.width, b.height); }

// Shape colours are 0xRRGGBB without alpha; the top byte makes them opaque, so 0x336699 becomes
// 0xFF336699.
QColor Colour(std::uint32_t rgb) { return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | rgb)); }

}  // namespace

ChartPicture ChartPictureFor(QSize size, const ChartData& data, const QPaintDevice* device) {
  const QFontMetricsF plain(ChartFont(false), device), bold(ChartFont(true), device);
  // The callback refers to the two local metrics, so it may be used only while LayoutChart runs.
  return LayoutChart(data, size.width(), size.height(), [&](const std::string& text, bool is_bold) {
    return (is_bold ? bold : plain).horizontalAdvance(QString::fromStdString(text));
  });
}

void DrawChart(QPainter& p, QSize size, const ChartData& d) {
  const ChartPicture picture = ChartPictureFor(size, d, p.device());
  using Kind = ChartShape::Kind;
  for (const ChartShape& s : picture.shapes) {
    switch (s.kind) {
      case Kind::kRect:
        if (s.filled) {
          p.fillRect(Rect(s.box), Colour(s.colour));
        } else {
          p.setPen(QPen(Colour(s.colour), s.pen));
          p.setBrush(Qt::NoBrush);
          p.drawRect(Rect(s.box));
        }
        break;
      case Kind::kLine:
        p.setPen(QPen(Colour(s.colour), s.pen));
        p.drawLine(QPointF(s.box.left, s.box.top), QPointF(s.box.right(), s.box.bottom()));
        break;
      case Kind::kCircle:
        // Smoothing is on for circles only and is switched off again, which keeps the edges of
        // rectangles and lines sharp.
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Colour(s.colour));
        // A circle's left and top are its centre and its width is the radius: left 100, top 50,
        // width 3 gives a dot 6 across around (100, 50).
        p.drawEllipse(QPointF(s.box.left, s.box.top), s.box.width, s.box.width);
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, false);
        break;
      case Kind::kText: {
        p.setPen(Colour(s.colour));
        p.setFont(ChartFont(s.bold));
        const QString text = QString::fromStdString(s.text);
        if (s.vertical) {
          p.save();
          // The origin moves to the middle of the box and the axes turn a quarter
          // counter-clockwise, so the text reads upwards. In the turned axes the box's width runs
          // along the text, which is up the page. restore() undoes both steps for the shapes that
          // follow.
          p.translate(s.box.left + s.box.width / 2, s.box.centre_y());
          p.rotate(-90);
          p.drawText(QRectF(-s.box.width / 2, -s.box.height / 2, s.box.width, s.box.height), Qt::AlignCenter, text);
          p.restore();
          break;
        }
        const Qt::Alignment align = s.align == ChartShape::Align::kLeft    ? Qt::AlignLeft
                                    : s.align == ChartShape::Align::kRight ? Qt::AlignRight
                                                                           : Qt::AlignHCenter;
        p.drawText(Rect(s.box), align | Qt::AlignVCenter, text);
        break;
      }
    }
  }
}

}  // namespace quillon
