// The case sheet: one page for one computed case, to keep in the person's file. A heading (the
// program's name and version, the case where a study names it, the date and time of the
// computation), the person's note, the case's report lines as the results text holds them (in
// Courier), and the chart of the case drawn as vectors from its layout. PDF 1.4, and the same
// bytes for the same inputs: the time is given, not read from a clock, and the file holds no
// other date, no identifier, no script and no link.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/chart_data.h"

namespace quillon::sheet {

enum class Paper { kA4, kLetter };
// Letter where the locale's country uses it (the Americas' letter-paper countries and the
// Philippines), A4 elsewhere. `locale` as POSIX or BCP 47 names it: "en_US.UTF-8", "en-CA".
Paper PaperForLocale(std::string_view locale);

// When the case was computed, in the computer's local time.
struct SheetTime {
  int year = 2000, month = 1, day = 1, hour = 0, minute = 0;
};
std::string SheetTimeText(const SheetTime& time);  // "2026-12-30 23:50"

struct CaseSheet {
  std::string case_line;            // "Case: P-01 (data row 3)" in a study, else empty
  std::vector<std::string> notes;   // the note's lines, UTF-8
  std::vector<std::string> report;  // the report's lines, without line ends
  ChartData chart;
};

class SheetFonts;
struct PageSize;
class PdfFile;

// A document of sheets written onto `out` as they come: one (or, for a very long note, more)
// page per case, and at the end pages listing the rows that were not scored. Raises
// std::runtime_error where a text holds a character no font can show; what was written is then
// no document, and the caller keeps it from the user (the safe writer does).
class SheetDocument {
 public:
  SheetDocument(std::ostream& out, Paper paper, SheetTime time, std::string title);
  ~SheetDocument();

  void AddCase(const CaseSheet& sheet);
  // The chart alone, on a page of its own size (the chart window's PDF).
  void AddChart(const ChartData& chart);
  // A row not scored: "Case: ID (data row N) refused: REASON", for the closing pages.
  void AddRefused(std::string line);
  void Finish();

 private:
  class Page;
  void StartPage(Page& page, std::string_view case_line);
  void EndPage(Page& page);
  void EndPage(Page& page, PageSize size);
  // The chart with its top left at (left, top) points from the page's top left, `scale` points
  // to the layout's pixel.
  void DrawChart(Page& page, const ChartData& chart, double left, double top, double scale);

  std::unique_ptr<PdfFile> file_;
  std::unique_ptr<SheetFonts> fonts_;
  Paper paper_;
  std::string time_text_;
  std::string title_;
  int pages_object_ = 0, resources_object_ = 0;
  std::vector<int> pages_;
  std::vector<std::string> refused_;
};

// The chart alone as a one-page document, drawn as on the sheet.
std::string ChartPdf(const ChartData& chart);

// The one-page document of one case.
std::string CaseSheetPdf(const CaseSheet& sheet, Paper paper, SheetTime time);

}  // namespace quillon::sheet
