// The picture of one case drawn with QPainter on any device: the window, a PNG image, a PDF page.
// Its layout is the core's (chart_layout.h); this only replays its shapes.
#pragma once

#include <QPainter>
#include <QSize>

#include "sheet/chart_data.h"
#include "sheet/chart_layout.h"

namespace quillon {

// The picture's layout for `size`, its texts measured in the program's 13-pixel font on `device`.
ChartPicture ChartPictureFor(QSize size, const ChartData& data, const QPaintDevice* device);

// Black on white, the program's 13-pixel font, whatever the desktop.
void DrawChart(QPainter& painter, QSize size, const ChartData& data);

}  // namespace quillon
