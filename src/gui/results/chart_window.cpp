/*
 * Shows one case's chart in a window and saves the same chart as PNG or PDF. ShowCase puts the
 * chart data in the view, and painting, PngBytes and PdfBytes all read that one copy, so a saved
 * file shows the case on screen. Each save handler asks for a name, remembers it for the next
 * proposal, and only then renders and writes.
 */
#include "results/chart_window.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "io/safe_file.h"
#include "platform/window_look.h"
#include "platform/window_placement.h"
#include "sheet/case_sheet.h"

namespace quillon {
namespace {

// The size is passed along because PNG data holds zero bytes, at which a plain C string copy would
// stop.
std::string Bytes(const QByteArray& a) { return std::string(a.constData(), static_cast<std::size_t>(a.size())); }

}  // namespace

ChartView::ChartView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chartView"));
  setFixedSize(TfrmChart::kChartSize);
  setAccessibleName(QStringLiteral("Chart of the last case"));
}

void ChartView::SetData(ChartData data) {
  data_ = std::move(data);
  update();
}

void ChartView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  DrawChart(painter, size(), data_);
}

// Qt::Window makes this a window of its own although it has an owner, which also deletes it.
// `services` is kept by reference and must outlive the window.
TfrmChart::TfrmChart(PlatformServices& services, QWidget* owner)
    : QWidget(owner, Qt::Window), services_(services) {
  setObjectName(QStringLiteral("frmChart"));
  PinWindowFont(this);
  setWindowIcon(ProgramIcon());
  setWindowTitle(QStringLiteral("Chart of the last case"));
  view_ = new ChartView(this);
  auto* png = new QPushButton(QStringLiteral("Save as PNG..."), this);
  auto* pdf = new QPushButton(QStringLiteral("Save as PDF..."), this);
  auto* close = new QPushButton(QStringLiteral("Close"), this);
  png->setObjectName(QStringLiteral("cmdSavePng"));
  pdf->setObjectName(QStringLiteral("cmdSavePdf"));
  close->setObjectName(QStringLiteral("cmdClose"));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(png);
  buttons->addWidget(pdf);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addLayout(buttons);
  // The window takes the size its layout asks for, the fixed view plus the button row, and cannot
  // be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  connect(png, &QPushButton::clicked, this, &TfrmChart::cmdSavePngClick);
  connect(pdf, &QPushButton::clicked, this, &TfrmChart::cmdSavePdfClick);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // Comes after the buttons are made, since it reaches only those that already exist.
  PressFocusedButtonsWithEnter(this);
}

void TfrmChart::keyPressEvent(QKeyEvent* event) {
  // Escape closes the window, as it closes a dialog.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TfrmChart::ShowCase(const ScoredCase& scored) {
  view_->SetData(ChartDataFor(scored));
  show();
  // Centring works from the window's size, which the layout has settled once the window is shown.
  CentreOnScreen(this);
  raise();
  activateWindow();
}

std::string TfrmChart::PngBytes() const {
  QImage image(kChartSize, QImage::Format_RGB32);
  {
    // The inner scope ends the painter before the image is encoded.
    QPainter painter(&image);
    DrawChart(painter, kChartSize, view_->data());
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw std::runtime_error("Cannot encode the chart as PNG.");
  return Bytes(bytes);
}

// The chart as the case sheet draws it, on a page of the picture's size.
std::string TfrmChart::PdfBytes() const { return sheet::ChartPdf(view_->data()); }

void TfrmChart::cmdSavePngClick() {
  const auto chosen = services_.AskSaveFileName(png_name_, "*.png");
  if (!chosen) return;
  png_name_ = *chosen;
  // The bytes are complete before WriteFileSafely is entered, so a failed encoding never touches
  // the chosen file.
  WriteFileSafely(*chosen, PngBytes());
}

void TfrmChart::cmdSavePdfClick() {
  const auto chosen = services_.AskSaveFileName(pdf_name_, "*.pdf");
  if (!chosen) return;
  // Kept apart from the PNG name, so that each dialog proposes a name with its own ending.
  pdf_name_ = *chosen;
  WriteFileSafely(*chosen, PdfBytes());
}

}  // namespace quillon
