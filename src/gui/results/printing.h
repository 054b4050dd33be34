// Plain text on a printer: the text stream the results window prints through.
#pragma once

#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <string>
#include <string_view>

class QPrinter;

namespace quillon {

// Lays text out on any QPrinter (a real queue, or a PDF file in tests) from the top left of the
// printable page: a line feed starts a new line, a carriage return moves nothing, a line wider than
// the page continues on the next, a full page starts a new one. Nothing is added: no header,
// footer, page number or margin of its own. Failures raise std::runtime_error.
class PrinterTextStream {
 public:
  PrinterTextStream(QPrinter& printer, const QFont& font);
  ~PrinterTextStream();

  void Open();  // starts the document
  void Write(std::string_view utf8);
  void Close();  // ends the document and hands it over

 private:
  void NewLine();
  void FlushLine();

  QPrinter& printer_;
  QFont font_;
  QPainter painter_;
  QString line_;
  qreal line_width_ = 0;
  qreal y_ = 0;
  qreal line_height_ = 0;
  qreal ascent_ = 0;
  qreal page_width_ = 0;
  qreal page_height_ = 0;
  bool open_ = false;
  bool new_page_pending_ = false;
};

// One print job on the system's default printer: `font` in black at 8 points, the text, the end.
void PrintOnDefaultPrinter(const QFont& font, std::string_view utf8);

// The paper of the user's locale: Letter where the locale measures in US units, A4 elsewhere.
QPageSize::PageSizeId LocalePaperSize();

// The PDF of what Print All would print: the same stream, font and layout on `paper`. Its bytes,
// for the caller to write where the user chose. Failures raise std::runtime_error.
std::string RenderPdf(const QFont& font, std::string_view utf8, QPageSize::PageSizeId paper);

}  // namespace quillon
