/*
 * Writes case sheets, single charts and a list of refused rows as a PDF. Text, rules and charts
 * are appended as PDF operators to a Page's content string; EndPage then writes that string out
 * and records the page's object number in pages_. Positions count down from the page's top and are
 * turned into PDF's upward y only when written. Refused rows are held back until Finish, which
 * puts them after the cases and writes the shared objects the pages already refer to, so it must
 * come last.
 */
#include "sheet/case_sheet.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "quillon_version.h"
#include "sheet/chart_layout.h"
#include "sheet/pdf_file.h"
#include "sheet/sheet_fonts.h"

namespace quillon::sheet {
namespace {

// In points, on all four sides; the wrapping width and the page breaks both follow from it.
constexpr double kMargin = 50;
// Text sizes and line steps in points. The report's 103-character lines fit A4's width in
// Courier at 8 points (4.8 points a character), as they do on the printer.
constexpr double kTitleSize = 14, kTextSize = 10, kTextStep = 12.5, kReportSize = 8, kReportStep = 9.5,
                 kListSize = 9, kListStep = 11;
// Helvetica's capital height, for centring a chart's text on its box as the windows do.
constexpr double kCapHeight = 0.718;
// In the chart's own units, so the chart's scale applies to it too: at 0.75 the text comes out at
// 9.75 points.
constexpr double kChartFontPixels = 13;

}  // namespace

// Outside the unnamed namespace because SheetDocument::EndPage takes it as a parameter, and the
// class's declaration must mean this same type.
struct PageSize {
  double width, height;
};

namespace {

// In points, 72 to the inch: Letter is 8.5 by 11 inches, A4 is 210 by 297 mm.
PageSize SizeOf(Paper paper) { return paper == Paper::kLetter ? PageSize{612, 792} : PageSize{595.28, 841.89}; }

std::string N(double v, int decimals = 2) { return PdfNumber(v, decimals); }

// The operator follows its three components: "rg" sets the fill colour, "RG" the stroke colour.
// The top byte of `rgb` is not read.
std::string Colour(std::uint32_t rgb, const char* op) {
  std::string out;
  for (const int shift : {16, 8, 0}) {
    // Adding 255, half the divisor, rounds to the nearest: 128 gives 2560255 / 510 = 5020, written
    // as 0.502, and 255 gives exactly 1.
    const unsigned v = rgb >> shift & 0xFF;
    // Four decimals of v / 255, in integers.
    out.append(PdfNumber(static_cast<double>((v * 20000 + 255) / 510) / 10000, 4)).append(" ");
  }
  return out + op + "\n";
}

}  // namespace

// One page's content as it is drawn, top down; y counts from the page's top.
class SheetDocument::Page {
 public:
  // Keeps a reference to the fonts, which must therefore outlive the page.
  Page(SheetFonts& fonts, PageSize size) : fonts_(fonts), size_(size) {}

  // The last baseline used, or after StartPage the place the next step is counted from.
  double y = kMargin;
  std::string content;

  double bottom() const { return size_.height - kMargin; }
  double page_height() const { return size_.height; }
  double width() const { return size_.width - 2 * kMargin; }

  // One line of text with its baseline at `baseline`, starting at x (or ending there, right-aligned).
  void Text(double x, double baseline, std::string_view utf8, StandardFont font, double size, bool right = false) {
    const std::vector<FontPiece> pieces = fonts_.Pieces(utf8, font);
    if (pieces.empty()) return;
    if (right) {
      int w = 0;
      for (const FontPiece& p : pieces) w += p.width;
      // Piece widths are in thousandths of the text size: 2500 units at 10 points move the start
      // 25 points to the left.
      x -= w * size / 1000;
    }
    // PDF counts y from the page's bottom, so a baseline of 62 on A4 is written as 779.89.
    content.append("BT ").append(N(x)).append(" ").append(N(size_.height - baseline)).append(" Td");
    AppendPieces(pieces, size);
    content += " ET\n";
  }

  // A chart's text: in the chart's own units (y down), the size its pixels give.
  void ChartText(const ChartShape& s, double font_px) {
    // Works only inside the transform DrawChart sets up, where y runs down. Each matrix therefore
    // mirrors the glyphs once more so that they stand upright on the page.
    const StandardFont font = s.bold ? StandardFont::kHelveticaBold : StandardFont::kHelvetica;
    const std::vector<FontPiece> pieces = fonts_.Pieces(s.text, font);
    int units = 0;
    for (const FontPiece& p : pieces) units += p.width;
    // The baseline lies half a capital's height below the box's middle: 0.718 * 13 / 2, about 4.67
    // units at 13 pixels.
    const double w = units * font_px / 1000, lift = kCapHeight * font_px / 2;
    std::string matrix;
    if (s.vertical) {
      const double cx = s.box.left + s.box.width / 2, cy = s.box.centre_y();
      // The text advances towards smaller y, which is up the page. It therefore starts half its
      // width below the centre, and the lift goes to the right instead of down.
      matrix = "0 -1 -1 0 " + N(cx + lift) + " " + N(cy + w / 2);
    } else {
      double x = s.box.left;
      if (s.align == ChartShape::Align::kRight) x = s.box.right() - w;
      else if (s.align == ChartShape::Align::kCentre) x = s.box.left + (s.box.width - w) / 2;
      matrix = "1 0 0 -1 " + N(x) + " " + N(s.box.centre_y() + lift);
    }
    content.append("BT ").append(matrix).append(" Tm");
    AppendPieces(pieces, font_px);
    content += " ET\n";
  }

  void Rule(double at) {
    // Ends with "0 G" so that the grey does not carry over to later strokes.
    content.append("0.6 G 0.5 w ").append(N(kMargin)).append(" ").append(N(size_.height - at)).append(" m ")
        .append(N(size_.width - kMargin)).append(" ").append(N(size_.height - at)).append(" l S 0 G\n");
  }

 private:
  // Must be called between BT and ET. Each Tj leaves the text position at its end, so pieces in
  // different fonts follow one another without being placed.
  void AppendPieces(const std::vector<FontPiece>& pieces, double size) {
    for (const FontPiece& p : pieces) {
      content.append(" /").append(SheetFonts::ResourceName(p.font)).append(" ").append(N(size)).append(" Tf ");
      // Standard fonts take their codes as a literal string, the others as hexadecimal digits.
      if (p.font < kStandardFontCount) {
        content.append(PdfLiteral(p.codes));
      } else {
        content += '<';
        for (const char c : p.codes) {
          char hex[3];
          // Without the cast, a byte such as 0xE9 would be negative where char is signed, print as
          // FFFFFFE9 and be cut to FF by the three-byte buffer.
          std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(c));
          content += hex;
        }
        content += '>';
      }
      content += " Tj";
    }
  }

  SheetFonts& fonts_;
  PageSize size_;
};

namespace {

// The lines `text` takes in `width` points: broken after the last blank that fits, or inside a
// word longer than the line. Blanks stay where they were; no character is left out.
std::vector<std::string> Wrapped(SheetFonts& fonts, std::string_view text, StandardFont font, double size,
                                 double width) {
  // Measured and cut as whole characters, so a break never falls inside a UTF-8 sequence.
  const std::u32string chars = DecodeUtf8(text);
  std::vector<std::string> lines;
  const auto utf8 = [](std::u32string_view s) {
    std::string out;
    for (const char32_t c : s) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        // U+00E9, for example, becomes the bytes C3 A9: the upper bits 3 in the first, the lower
        // six, 0x29, in the second.
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  };
  // The width in thousandths of the text size, the unit CharWidth is summed in. A4's 495.28 points
  // at size 8 give 61910, room for 103 Courier characters of 600 units but not for 104.
  const double limit = width * 1000 / size;
  std::size_t start = 0;
  while (true) {
    double used = 0;
    std::size_t end = start, blank = std::u32string::npos;
    while (end < chars.size()) {
      const double w = fonts.CharWidth(chars[end], font);
      // The test on `end > start` gives each line at least one character, so the loop ends even
      // where a single character is wider than the page. Blanks may run past the edge rather than
      // start the next line.
      if (used + w > limit && end > start && chars[end] != U' ') break;
      used += w;
      if (chars[end] == U' ') blank = end;
      ++end;
    }
    // With room for four characters, "ab cd" stops at the d, goes back to just after the blank and
    // gives "ab " and "cd".
    if (end < chars.size() && blank != std::u32string::npos && blank + 1 > start) end = blank + 1;
    lines.push_back(utf8(std::u32string_view(chars).substr(start, end - start)));
    // Tested after the push, so an empty text still gives one empty line and a blank line of the
    // report keeps its height.
    if (end >= chars.size()) break;
    start = end;
  }
  return lines;
}

}  // namespace

Paper PaperForLocale(std::string_view locale) {
  // The country: the two capitals after "_" or "-" ("en_US.UTF-8", "es-MX").
  const std::size_t at = locale.find_first_of("_-");
  // Two characters must follow the separator: "en_US" just passes with 5, while "C", "en" and an
  // empty locale give A4.
  if (at == std::string_view::npos || locale.size() < at + 3) return Paper::kA4;
  const std::string_view country = locale.substr(at + 1, 2);
  // The comparison is exact, so a country in small letters gives A4.
  for (const char* letter : {"US", "CA", "MX", "PR", "PH", "CL", "CO", "VE", "GT", "CR", "PA", "NI", "SV", "DO"})
    if (country == letter) return Paper::kLetter;
  return Paper::kA4;
}

std::string SheetTimeText(const SheetTime& t) {
  char out[40];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return out;
}

SheetDocument::SheetDocument(std::ostream& out, Paper paper, SheetTime time, std::string title)
    : file_(std::make_unique<PdfFile>(out)), fonts_(std::make_unique<SheetFonts>()), paper_(paper),
      time_text_(SheetTimeText(time)), title_(std::move(title)) {
  // Every page names these two objects, but their contents are known only in Finish, so just their
  // numbers are taken now.
  pages_object_ = file_->Reserve();
  resources_object_ = file_->Reserve();
}

// Defined where PdfFile and SheetFonts are complete types, which unique_ptr needs to delete them.
SheetDocument::~SheetDocument() = default;

// Draws the heading and sets `y` below its rule. With no case line the rule is at 70 and `y` at
// 80; one line moves them to 82.5 and 92.5.
void SheetDocument::StartPage(Page& page, std::string_view case_line) {
  const double right = SizeOf(paper_).width - kMargin;
  double baseline = kMargin + 12;
  page.Text(kMargin, baseline, std::string("Quillon ") + kVersion, StandardFont::kHelveticaBold, kTitleSize);
  page.Text(right, baseline, "Computed " + time_text_, StandardFont::kHelvetica, kTextSize, true);
  for (const std::string& line :
       Wrapped(*fonts_, case_line, StandardFont::kHelvetica, kTextSize, page.width())) {
    // Wrapped gives one empty line for an empty text; stopping here keeps the heading from growing
    // by it.
    if (line.empty()) break;
    // The extra 3 points widen only the gap under the title: the lines fall at 77.5, 90 and so on,
    // 12.5 apart.
    baseline += kTextStep + 3;
    page.Text(kMargin, baseline, line, StandardFont::kHelvetica, kTextSize);
    baseline -= 3;
  }
  page.Rule(baseline + 8);
  page.y = baseline + 8 + 10;
}

void SheetDocument::EndPage(Page& page) { EndPage(page, SizeOf(paper_)); }

void SheetDocument::EndPage(Page& page, PageSize size) {
  // The content goes out first because the page object has to name its number. Nothing added to
  // the page afterwards reaches the file.
  const int contents = file_->Stream("", page.content);
  std::string body = "<</Type/Page/Parent " + std::to_string(pages_object_);
  body.append(" 0 R/MediaBox[0 0 ").append(N(size.width)).append(" ").append(N(size.height))
      .append("]/Resources ").append(std::to_string(resources_object_)).append(" 0 R/Contents ")
      .append(std::to_string(contents)).append(" 0 R>>");
  pages_.push_back(file_->Object(body));
}

void SheetDocument::AddCase(const CaseSheet& sheet) {
  const PageSize size = SizeOf(paper_);
  // Held by pointer because a Page contains a reference and so cannot be assigned; a page break
  // replaces the whole object.
  auto page = std::make_unique<Page>(*fonts_, size);
  StartPage(*page, sheet.case_line);
  // A line at the baseline `step` below the last, on a new page where this one is full.
  const auto next_line = [&](double step) {
    // Checked before the step is taken, so no baseline falls below the bottom margin. The new page
    // repeats the heading.
    if (page->y + step > page->bottom()) {
      EndPage(*page);
      page = std::make_unique<Page>(*fonts_, size);
      StartPage(*page, sheet.case_line);
    }
    page->y += step;
    return page->y;
  };

  // Notes made up only of empty lines get neither a heading nor space.
  const bool any_note = std::any_of(sheet.notes.begin(), sheet.notes.end(), [](const std::string& l) { return !l.empty(); });
  if (any_note) {
    page->Text(kMargin, next_line(kTextStep), "Note", StandardFont::kHelveticaBold, kTextSize);
    for (const std::string& line : sheet.notes)
      for (const std::string& part : Wrapped(*fonts_, line, StandardFont::kHelvetica, kTextSize, page->width()))
        page->Text(kMargin, next_line(kTextStep), part, StandardFont::kHelvetica, kTextSize);
    page->y += 8;
  }
  // The report's lines as the results text holds them, a line wider than the page continued on
  // the next, as the printer does.
  for (const std::string& line : sheet.report)
    for (const std::string& part : Wrapped(*fonts_, line, StandardFont::kCourier, kReportSize, page->width()))
      page->Text(kMargin, next_line(kReportStep), part, StandardFont::kCourier, kReportSize);

  // The chart below, the page's width across, smaller where less room is left, on a page of its
  // own where too little is.
  const double full = page->width() / kChartWidth;
  double top = page->y + 14;
  // The room left may be negative on a full page; the scale is then negative too, and the test
  // below moves the chart to a new page.
  double scale = std::min(full, (page->bottom() - top) / kChartHeight);
  if (scale < full * 0.6) {
    EndPage(*page);
    page = std::make_unique<Page>(*fonts_, size);
    StartPage(*page, sheet.case_line);
    top = page->y + 4;
    scale = full;
  }
  DrawChart(*page, sheet.chart, kMargin + (page->width() - kChartWidth * scale) / 2, top, scale);
  EndPage(*page);
}

void SheetDocument::AddChart(const ChartData& chart) {
  // The picture alone on a page its size, 96 pixels to 72 points.
  const PageSize size{kChartWidth * 0.75, kChartHeight * 0.75};
  // No StartPage here, so the page carries no heading. Its size and the chart's scale use the same
  // 0.75, so the picture fills it exactly.
  Page page(*fonts_, size);
  DrawChart(page, chart, 0, 0, 0.75);
  EndPage(page, size);
}

void SheetDocument::DrawChart(Page& page, const ChartData& chart, double left, double top, double scale) {
  const double height = page.page_height();
  // Texts are measured with the same fonts and pixel size that ChartText draws them with, so the
  // places the layout chooses fit what is drawn.
  const ChartPicture picture = LayoutChart(chart, kChartWidth, kChartHeight, [this](const std::string& text, bool bold) {
    return fonts_->Width(text, bold ? StandardFont::kHelveticaBold : StandardFont::kHelvetica) * kChartFontPixels / 1000;
  });
  std::string& c = page.content;
  // Puts the chart's origin at its top left corner and turns y downwards: at scale 0.75 a point
  // 100 units down lands 75 points below `top`. The "q" here and the "Q" at the end confine this
  // to the chart.
  c.append("q ").append(N(scale, 6)).append(" 0 0 ").append(N(-scale, 6)).append(" ").append(N(left)).append(" ")
      .append(N(height - top)).append(" cm\n");
  using Kind = ChartShape::Kind;
  for (const ChartShape& s : picture.shapes) {
    const ChartBox& b = s.box;
    switch (s.kind) {
      case Kind::kRect:
        if (s.filled) {
          c.append(Colour(s.colour, "rg")).append(N(b.left)).append(" ").append(N(b.top)).append(" ")
              .append(N(b.width)).append(" ").append(N(b.height)).append(" re f\n");
        } else {
          c.append(Colour(s.colour, "RG")).append(N(s.pen)).append(" w ").append(N(b.left)).append(" ")
              .append(N(b.top)).append(" ").append(N(b.width)).append(" ").append(N(b.height)).append(" re S\n");
        }
        break;
      case Kind::kLine:
        // A line runs from the box's left top corner to its right bottom one.
        c.append(Colour(s.colour, "RG")).append(N(s.pen)).append(" w ").append(N(b.left)).append(" ").append(N(b.top))
            .append(" m ").append(N(b.right())).append(" ").append(N(b.bottom())).append(" l S\n");
        break;
      // The box's left and top are the circle's centre here and its width is the radius.
      case Kind::kCircle: {
        // Four Bezier quarters; 0.5523 is the control points' distance for a circle of radius 1.
        const double x = b.left, y = b.top, r = b.width, k = 0.5523 * r;
        c.append(Colour(s.colour, "rg")).append(N(x + r)).append(" ").append(N(y)).append(" m ");
        // Each row holds two control points and an end point. The rows start and end at (x + r,
        // y), so the outline closes; a radius of 10 puts the control points 5.523 along.
        const double pts[4][6] = {{x + r, y + k, x + k, y + r, x, y + r},
                                  {x - k, y + r, x - r, y + k, x - r, y},
                                  {x - r, y - k, x - k, y - r, x, y - r},
                                  {x + k, y - r, x + r, y - k, x + r, y}};
        for (const auto& q : pts) {
          for (const double v : q) c.append(N(v)).append(" ");
          c += "c ";
        }
        c += "f\n";
        break;
      }
      case Kind::kText:
        c.append(Colour(s.colour, "rg"));
        page.ChartText(s, kChartFontPixels);
        break;
    }
  }
  c += "Q\n";
}

void SheetDocument::AddRefused(std::string line) { refused_.push_back(std::move(line)); }

void SheetDocument::Finish() {
  const PageSize size = SizeOf(paper_);
  if (!refused_.empty()) {
    auto page = std::make_unique<Page>(*fonts_, size);
    // The heading falls at 92.5 and the first row at 107.5, on continuation pages too.
    const auto start = [&] {
      StartPage(*page, {});
      page->y += kTextStep;
      page->Text(kMargin, page->y, "Rows not scored", StandardFont::kHelveticaBold, kTextSize + 2);
      page->y += 4;
    };
    start();
    for (const std::string& line : refused_) {
      for (const std::string& part : Wrapped(*fonts_, line, StandardFont::kHelvetica, kListSize, page->width())) {
        if (page->y + kListStep > page->bottom()) {
          EndPage(*page);
          page = std::make_unique<Page>(*fonts_, size);
          start();
        }
        page->y += kListStep;
        page->Text(kMargin, page->y, part, StandardFont::kHelvetica, kListSize);
      }
    }
    EndPage(*page);
  }
  if (pages_.empty()) {
    // A document of no case still has a page, with its heading.
    Page page(*fonts_, size);
    StartPage(page, {});
    EndPage(page);
  }
  // Comes after the last page has been ended: the resources name what fonts_ writes here, and the
  // page tree needs every number in pages_.
  const std::string fonts = fonts_->Write(*file_);
  file_->Object("<</Font<<" + fonts + ">>/ProcSet[/PDF/Text]>>", resources_object_);
  std::string kids;
  // Pages 4 and 6 give "4 0 R 6 0 R", in the order they were ended, which is the reading order.
  for (const int p : pages_) kids.append(kids.empty() ? "" : " ").append(std::to_string(p)).append(" 0 R");
  file_->Object("<</Type/Pages/Kids[" + kids + "]/Count " + std::to_string(pages_.size()) + ">>", pages_object_);
  const int catalogue = file_->Object("<</Type/Catalog/Pages " + std::to_string(pages_object_) + " 0 R>>");
  const int info = file_->Object("<</Title" + PdfLiteral(title_) + "/Producer" + PdfLiteral(std::string("Quillon ") + kVersion) + ">>");
  file_->Finish(catalogue, info);
}

std::string ChartPdf(const ChartData& chart) {
  std::ostringstream out;
  // The paper and the time have no effect here, since AddChart sets its own page size and draws no
  // heading.
  SheetDocument document(out, Paper::kA4, SheetTime{}, "Quillon chart");
  document.AddChart(chart);
  document.Finish();
  return std::move(out).str();
}

std::string CaseSheetPdf(const CaseSheet& sheet, Paper paper, SheetTime time) {
  std::ostringstream out;
  SheetDocument document(out, paper, time, "Quillon case sheet");
  document.AddCase(sheet);
  // Needed before the string is taken, since the page tree and the catalogue are written only
  // here.
  document.Finish();
  return std::move(out).str();
}

}  // namespace quillon::sheet
