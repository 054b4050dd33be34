/*
 * Lays plain text out line by line on a QPrinter, with one layout for paper and PDF. PrintDocument
 * drives a PrinterTextStream through Open, Write and Close; the stream gathers characters in line_
 * and paints them when the line ends or grows too wide. RenderPdf points that at a temporary file
 * and returns its bytes, while PrintOnDefaultPrinter puts the CUPS checks around it.
 */
#include "results/printing.h"

#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QTemporaryDir>
#include <QPrinter>
#include <QPrinterInfo>
#include <functional>
#include <stdexcept>

#include "results/cups_queue.h"

namespace quillon {

PrinterTextStream::PrinterTextStream(QPrinter& printer, const QFont& font)
    : printer_(printer), font_(font) {}

// Ends a document left open by an exception. The outcome goes unreported here, as a destructor
// must not throw; Close() is the way to learn of a failure.
PrinterTextStream::~PrinterTextStream() {
  if (open_) painter_.end();
}

void PrinterTextStream::Open() {
  printer_.setFullPage(false);  // the origin is the printable page's top left
  if (!painter_.begin(&printer_))
    throw std::runtime_error("The printer could not start the document (" +
                             printer_.printerName().toStdString() + ").");
  open_ = true;
  painter_.setFont(font_);
  painter_.setPen(Qt::black);
  // Measured on the printer itself, so the painter must have begun and have its font. Line height,
  // character widths and page size are then all in the printer's own pixels.
  const QFontMetricsF metrics(painter_.font(), painter_.device());
  line_height_ = metrics.lineSpacing();
  ascent_ = metrics.ascent();
  const QRectF page = printer_.pageLayout().paintRectPixels(printer_.resolution());
  page_width_ = page.width();
  page_height_ = page.height();
  y_ = 0;
}

void PrinterTextStream::Write(std::string_view utf8) {
  if (!open_) throw std::runtime_error("The print document is not open.");
  const QFontMetricsF metrics(painter_.font(), painter_.device());
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  for (const QChar c : text) {
    if (c == QLatin1Char('\r')) continue;
    if (c == QLatin1Char('\n')) {
      NewLine();
      continue;
    }
    const qreal advance = metrics.horizontalAdvance(c);
    // Lines break between characters, not words. With a page 1000 wide and characters 60 wide, 16
    // fit (960) and the 17th would reach 1020, so it opens the next line. A character wider than
    // the page still goes on an empty line, with no blank line before it.
    if (!line_.isEmpty() && line_width_ + advance > page_width_) NewLine();
    line_ += c;
    line_width_ += advance;
  }
}

void PrinterTextStream::FlushLine() {
  if (y_ + line_height_ > page_height_ && y_ > 0) {
    // The page is full. The next page is started only when something is printed on it, so that
    // a text that fills its pages exactly leaves no empty page behind.
    new_page_pending_ = true;
    y_ = 0;
  }
  if (!line_.isEmpty()) {
    if (new_page_pending_) {
      if (!printer_.newPage()) throw std::runtime_error("The printer could not start a new page.");
      new_page_pending_ = false;
    }
    // drawText takes the baseline, so the ascent is added to the line's top.
    painter_.drawText(QPointF(0, y_ + ascent_), line_);
  }
  line_.clear();
  line_width_ = 0;
}

void PrinterTextStream::NewLine() {
  FlushLine();
  y_ += line_height_;
}

void PrinterTextStream::Close() {
  if (!open_) return;
  // Paints a last line that did not end in a line feed.
  if (!line_.isEmpty()) FlushLine();
  // Cleared before end(), so that the destructor does not end the painter again if this throws.
  open_ = false;
  if (!painter_.end() || printer_.printerState() == QPrinter::Error)
    throw std::runtime_error("The print document could not be finished (" +
                             printer_.printerName().toStdString() + ").");
}

namespace {

// One document: `font` at 8 points, the text, the end; `before_end` runs just before the end.
void PrintDocument(QPrinter& printer, const QFont& font, std::string_view utf8,
                   const std::function<void()>& before_end) {
  printer.setDocName(QStringLiteral("Quillon results"));
  QFont print_font = font;
  print_font.setPointSize(8);
  PrinterTextStream stream(printer, print_font);
  stream.Open();
  stream.Write(utf8);
  // Close is what completes the document, so the hook runs while it is still open. If Write
  // throws, neither the hook nor Close runs.
  before_end();
  stream.Close();
}

}  // namespace

QPageSize::PageSizeId LocalePaperSize() {
  // Qt lists the British imperial system as a separate value, which gives A4 here.
  return QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                            : QPageSize::A4;
}

std::string RenderPdf(const QFont& font, std::string_view utf8, QPageSize::PageSizeId paper) {
  // QPrinter writes PDFs only to files: a private folder of ours holds it until it is read back.
  QTemporaryDir folder;
  if (!folder.isValid()) throw std::runtime_error("Cannot make a temporary folder for the PDF.");
  const QString path = folder.filePath(QStringLiteral("results.pdf"));
  {
    // The printer is destroyed at the end of this scope, before the file is read back.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageSize(QPageSize(paper));
    PrintDocument(printer, font, utf8, [] {});
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Cannot read back the PDF.");
  const QByteArray bytes = file.readAll();
  // A copy, since the folder and the file in it are deleted on return.
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void PrintOnDefaultPrinter(const QFont& font, std::string_view utf8) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull())
    throw std::runtime_error(
        "There is no default printer. Set one in the system's printer settings "
        "(for example: lpadmin -d QUEUE) and print again.");
  const std::string name = info.printerName().toStdString();
  CheckQueueAcceptsJobs(name);
  QPrinter printer(info, QPrinter::HighResolution);
  PrintDocument(printer, font, utf8, ResetCupsStatus);  // Qt hands the document to CUPS at its end
  CheckJobAccepted(name);
}

}  // namespace quillon
