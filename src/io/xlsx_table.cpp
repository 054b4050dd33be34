// The Excel workbook: one sheet, the header row in bold and frozen, numbers as numbers (the
// percentages shown with their four decimals), texts as texts, and a kept date or time of a
// statistics file as a date or time of the sheet. The workbook is a zip of its parts made in a
// scratch file, the sheet's rows deflated as they come, so a million rows cost no more memory
// than ten; the sheet's size, which it states before its rows, is written in once they are all
// there. A number is written with the fewest digits that read back as the same double.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <string_view>

#include "io/binary_table.h"
#include "io/table_writer.h"
#include "io/xlsx_parts.h"
#include "io/zip_file.h"
#include "engine/case_vocabulary.h"

namespace quillon::batch {
namespace {

using xlsx::Style;
// The row's markup as views of known length: appending a C string measures it first, at every cell.
using namespace std::string_view_literals;

// Sheet widths in characters: room for the values the column holds, not only its name.
int ColumnWidth(const std::string& name) {
  static const std::pair<std::string_view, int> kWidths[] = {
      {"id", 12},      {"gender", 9},  {"age_band", 10}, {"raw_score", 11}, {"score", 7},
      {"level", 7},    {"count_below", 12}, {"count_at", 10}, {"cell_n", 8}, {"pr", 9},
      {"pr_lower", 10}, {"pr_upper", 10}, {"error", 60}};
  const int own = static_cast<int>(name.size()) + 2;
  for (const auto& [n, w] : kWidths)
    if (name == n) return std::max(w, own);
  return std::clamp(own, 10, 40);
}

// A workbook's text may hold _xHHHH_ escapes (an XML-forbidden character, say), and readers
// decode them: a text that holds such a sequence literally is written with its underscore
// escaped, _x005F_xHHHH_, so that it reads back as written.
std::string EscapedText(std::string_view text) {
  const auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && is_hex(text[i + 2]) &&
        is_hex(text[i + 3]) && is_hex(text[i + 4]) && is_hex(text[i + 5]) && text[i + 6] == '_')
      out += "_x005F";
    out += text[i];
  }
  return out;
}

// 1 March 1900: the sheet's serials before it are off by the leap day 1900 never had, and
// dates before 1900 have none. 1 January 10000: the first day a sheet cannot show.
constexpr double kFirstTrueSerial = 61;
constexpr double kPastLastSerial = 2958466;

bool IsPercentage(const std::string& name) { return name == "pr" || name == "pr_lower" || name == "pr_upper"; }

// An Excel sheet's own limits: its rows (the header's among them), its columns, a cell's characters.
constexpr std::size_t kSheetRows = 1048576, kSheetColumns = 16384, kCellCharacters = 32767;
static_assert(kXlsxMaxRows == kSheetRows - 1);

std::size_t Utf8Characters(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class XlsxTable : public BinaryTable {
 public:
  // `part`: the table of a worker's rows, which makes their XML for the workbook's table to take.
  // Its styles are numbered as the workbook's: the header's and the columns' come first, alike in
  // both, and a row can add but one more (text in a date column), whose number is then the same.
  explicit XlsxTable(std::size_t max_rows, bool part = false)
      : max_rows_(max_rows), part_(part), line_(own_line_) {}

  ~XlsxTable() override {
    if (fd_ >= 0) ::close(fd_);
  }

  void Header(const std::vector<std::string>& names, const std::vector<StatVariable>& kept) override {
    if (names.size() > kSheetColumns) {
      error_ = "an Excel sheet holds at most 16,384 columns; this output has " +
               std::to_string(names.size()) + " (leave out --keep-columns, or write --format csv)";
      return;
    }
    columns_.resize(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
      Column& column = columns_[c];
      column.name = xlsx::ColumnName(c);
      column.start = "<c r=\"" + column.name;
      column.width = ColumnWidth(names[c]);
      // A Stata year is the year's number.
      if (c < kept.size() && kept[c].clock != StatClock::kNone && kept[c].clock != StatClock::kStataYears) {
        const StatVariable& v = kept[c];
        column.clock = v.clock;
        column.labelled = !v.value_labels.empty();
        const bool ms = v.second_decimals > 0;
        column.style = ClockIsTime(v.clock)                  ? (ms ? Style::kDurationMs : Style::kDuration)
                       : v.clock == StatClock::kStataMonths ? Style::kMonth
                       : ClockIsDate(v.clock)                ? Style::kDate
                       : ms                                  ? Style::kDateTimeMs
                                                             : Style::kDateTime;
      }
      if (IsPercentage(names[c]) && c >= kept.size()) column.style = Style::kPercent;
    }
    if (part_) {
      SheetHead();  // its styles' numbers; the header row is the workbook's own
      return;
    }
    scratch_folder_ = ScratchFolder();
    fd_ = OpenScratchFile();
    if (fd_ < 0) {
      error_ = "cannot start the workbook in the scratch folder " + scratch_folder_ + ": " + std::strerror(errno);
      return;
    }
    zip_ = std::make_unique<ZipFile>(fd_);
    zip_->Add("[Content_Types].xml", xlsx::kContentTypes);
    zip_->Add("_rels/.rels", xlsx::kRootRelationships);
    zip_->Add("xl/_rels/workbook.xml.rels", xlsx::kWorkbookRelationships);
    zip_->Begin("xl/worksheets/sheet1.xml");
    zip_->WriteHead(SheetStart(kXlsxMaxRows));
    const std::string head = SheetHead();
    zip_->Write(head.data(), head.size());
    BeginRow();
    for (std::size_t c = 0; c < names.size(); ++c)
      if (!TextCell(c, EscapedText(names[c]), Style::kBold)) return;
    EndRow();
    if (zip_->failed()) NotWritten(zip_->error());
  }

  bool Row(const Field* fields, std::size_t count) override {
    if (!error_.empty()) return false;
    if (row_ >= max_rows_) {
      error_ = "an Excel sheet holds at most " + WithThousands(static_cast<long long>(max_rows_)) +
               " rows below its header; this input has more (write --format csv, sav or dta)";
      return false;
    }
    ++row_;
    ++piece_rows_;
    BeginRow();
    for (std::size_t c = 0; c < count && c < columns_.size(); ++c) {
      const Field& f = fields[c];
      const Column& column = columns_[c];
      // A date column's cell is its date unless a value label stands for it.
      if (column.clock != StatClock::kNone && f.stored && !f.stored->tag && std::isfinite(f.stored->number) &&
          (!column.labelled || f.text == IsoText(f.stored->number, column.clock))) {
        // A date the sheet can show is a date cell; one before 1 March 1900 or after 9999, and a
        // negative duration, stay their ISO text: as a number under a date style they would
        // read as another date.
        const double serial = ExcelSerial(f.stored->number, column.clock);
        const bool shown = ClockIsTime(column.clock) ? serial >= 0 : serial >= kFirstTrueSerial && serial < kPastLastSerial;
        if (shown)
          NumberCell(c, serial, column.style);
        else if (!TextCell(c, f.text, Style::kText))
          return false;
      } else if (f.kind == Field::kNumber) {
        const Style style = column.clock == StatClock::kNone ? column.style : Style::kPlain;
        // Most numbers' texts are already the cell's: they are not read and written again.
        if (xlsx::IsShortestNumberText(f.text)) {
          NumberCell(c, f.text, style);
          continue;
        }
        double value = f.value;
        if (!f.has_value &&
            std::from_chars(f.text.data(), f.text.data() + f.text.size(), value).ec != std::errc())
          continue;  // no number: an empty cell
        NumberCell(c, value, style);
      } else if (f.kind == Field::kText && !f.text.empty()) {
        const std::string_view text = f.text.substr(0, f.text.find('\0'));
        // Most texts hold no _x and are written as they are.
        const std::string_view escaped = text.find("_x") == std::string_view::npos ? text : (escaped_ = EscapedText(text));
        if (!TextCell(c, escaped, column.clock == StatClock::kNone ? Style::kPlain : Style::kText)) return false;
      }
    }
    EndRow();
    if (!part_ && zip_->failed()) return NotWritten(zip_->error());
    return true;
  }

  struct XlsxPiece : Piece {
    std::string xml;  // the rows'
    std::size_t rows = 0;
    std::vector<Style> styles;  // the part's styles so far, in their order
  };

  void StartPieceAt(long rows_before) override { row_ = static_cast<std::size_t>(rows_before); }

  void TakePiece(std::unique_ptr<Piece>& taken) override {
    if (!taken) taken = std::make_unique<XlsxPiece>();
    auto& piece = static_cast<XlsxPiece&>(*taken);
    piece.xml.swap(piece_xml_);
    piece_xml_.clear();  // the piece's earlier buffer, for the next rows
    piece.rows = piece_rows_;
    piece_rows_ = 0;
    piece.styles = styles_;
  }

  bool AddPiece(Piece& taken) override {
    if (!error_.empty()) return false;
    auto& piece = static_cast<XlsxPiece&>(taken);
    // The part numbered its styles as this table would: its list begins with this one's, or this
    // one's with its.
    const std::size_t common = std::min(styles_.size(), piece.styles.size());
    if (!std::equal(styles_.begin(), styles_.begin() + static_cast<std::ptrdiff_t>(common), piece.styles.begin())) {
      error_ = "the workbook's styles came apart between its parts";
      return false;
    }
    if (piece.styles.size() > styles_.size()) styles_ = piece.styles;
    row_ += piece.rows;
    zip_->Write(piece.xml);  // taken, and a buffer handed back for a piece to come
    if (zip_->failed()) return NotWritten(zip_->error());
    return true;
  }

  bool Finish(std::ostream& out) override {
    if (!error_.empty()) return false;
    static constexpr std::string_view kTail =
        "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
        "footer=\"0.3\"/></worksheet>";
    ZipFile& zip = *zip_;
    zip.Write(kTail.data(), kTail.size());
    zip.RewriteHead(SheetStart(row_));
    zip.End();
    zip.Add("xl/workbook.xml", xlsx::kWorkbook);
    zip.Add("xl/theme/theme1.xml", xlsx::kTheme);
    zip.Add("xl/styles.xml", xlsx::StyleSheet(styles_));
    zip.Add("docProps/core.xml", xlsx::CoreProperties(std::time(nullptr)));
    zip.Add("docProps/app.xml", xlsx::AppProperties("Scores"));
    if (!zip.Finish()) return NotWritten(zip.error());
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        error_ = std::string("cannot read the workbook back from its scratch file: ") + std::strerror(errno);
        return false;
      }
      if (got == 0) break;
      out.write(buffer, got);
      at += got;
    }
    return true;
  }

 private:
  struct Column {
    std::string name;   // its letters
    std::string start;  // its cells' XML up to their row's number: <c r="AB
    int width = 10;
    Style style = Style::kPlain;  // the column's own, for its numbers
    StatClock clock = StatClock::kNone;  // a kept date or time column's clock
    bool labelled = false;  // a date column with value labels
  };

  // The style's place in the style sheet, given as it is first used.
  int Place(Style style) {
    const auto at = std::find(styles_.begin(), styles_.end(), style);
    if (at != styles_.end()) return static_cast<int>(at - styles_.begin());
    styles_.push_back(style);
    return static_cast<int>(styles_.size() - 1);
  }

  // A part's rows are made where its piece gathers them; the workbook's own a row at a time.
  void BeginRow() {
    line_.clear();
    line_ += "<row r=\""sv;
    row_text_ = std::to_string(row_ + 1);
    line_ += row_text_;
    line_ += "\">"sv;
  }
  void EndRow() {
    line_ += "</row>"sv;
    if (part_)
      piece_xml_ += line_;
    else
      zip_->Write(line_.data(), line_.size());
  }
  void CellStart(std::size_t c, Style style) {
    line_ += columns_[c].start;
    line_ += row_text_;
    line_ += '"';
    if (style != Style::kPlain) line_ += StyleAttribute(style);
  }
  // ' s="N"': the style's place, given as it is first used.
  const std::string& StyleAttribute(Style style) {
    std::string& attribute = style_attributes_[static_cast<std::size_t>(style)];
    if (attribute.empty()) attribute = " s=\"" + std::to_string(Place(style)) + "\"";
    return attribute;
  }
  void NumberCell(std::size_t c, double value, Style style) {
    if (!std::isfinite(value)) return;  // no number a sheet holds
    char digits[32];
    NumberCell(c, std::string_view(digits, std::to_chars(digits, digits + sizeof digits, value).ptr), style);
  }
  void NumberCell(std::size_t c, std::string_view digits, Style style) {
    CellStart(c, style);
    line_ += "><v>"sv;
    line_ += digits;
    line_ += "</v></c>"sv;
  }
  bool TextCell(std::size_t c, std::string_view text, Style style) {
    // A character is one byte or more: only a long text may have too many.
    if (text.size() > kCellCharacters && Utf8Characters(text) > kCellCharacters) {
      error_ = "data row " + std::to_string(row_) + " holds a text longer than the 32,767 characters "
               "an Excel cell takes (write --format csv)";
      return false;
    }
    CellStart(c, style);
    line_ += xlsx::KeepsBlanks(text) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"sv : " t=\"inlineStr\"><is><t>"sv;
    xlsx::AppendCellText(line_, text);
    line_ += "</t></is></c>"sv;
    return true;
  }

  // The sheet's XML up to its size, for `rows` data rows: as long for any number of them.
  std::string SheetStart(std::size_t rows) const {
    std::string h =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><dimension ref=\"A1:" +
        columns_.back().name + std::to_string(rows + 1) + "\"";
    const std::size_t longest = h.size() + std::to_string(kSheetRows).size() - std::to_string(rows + 1).size();
    h.append(longest - h.size(), ' ');
    return h + "/>";
  }

  // The sheet's XML after its size, before its rows: the frozen header, the columns' widths and
  // styles.
  std::string SheetHead() {
    Place(Style::kBold);  // the header row's, first as Excel numbers it
    std::string h = "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><pane ySplit=\"1\" topLeftCell=\"A2\" "
         "activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView></sheetViews>"
         "<sheetFormatPr defaultRowHeight=\"15\"/><cols>";
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const Column& column = columns_[c];
      // Excel's width: the characters' pixels (7 each) and 5 of padding, in 256ths of a character.
      const double width = std::floor((column.width * 7 + 5) / 7.0 * 256) / 256;
      char digits[32];
      const std::string n = std::to_string(c + 1);
      h += "<col min=\"" + n + "\" max=\"" + n + "\" width=\"";
      h.append(digits, std::to_chars(digits, digits + sizeof digits, width).ptr);
      h += '"';
      if (column.style != Style::kPlain) h += " style=\"" + std::to_string(Place(column.style)) + "\"";
      h += " customWidth=\"1\"/>";
    }
    h += "</cols><sheetData>";
    return h;
  }

  bool NotWritten(int error) {
    error_ = "cannot write the workbook in the scratch folder " + scratch_folder_ + ": " + std::strerror(error);
    return false;
  }

  std::size_t max_rows_;
  const bool part_;
  std::string piece_xml_;       // a part's rows since its last piece
  std::size_t piece_rows_ = 0;  // and how many
  int fd_ = -1;
  std::string scratch_folder_;
  std::unique_ptr<ZipFile> zip_;  // the workbook, in the scratch file fd_
  std::vector<Column> columns_;
  std::vector<Style> styles_{Style::kPlain};
  std::string style_attributes_[static_cast<std::size_t>(Style::kDurationMs) + 1];
  std::size_t row_ = 0;  // the data rows written
  std::string own_line_;
  std::string& line_;     // the row being made: the piece's end in a part, own_line_ otherwise
  std::string row_text_;  // its number
  std::string escaped_;   // a text with its literal _xHHHH_ escaped
};

}  // namespace

std::unique_ptr<BinaryTable> MakeXlsxTable(std::size_t max_rows) {
  return std::make_unique<XlsxTable>(max_rows);
}

std::unique_ptr<BinaryTable> MakeXlsxTablePart(std::size_t max_rows) {
  return std::make_unique<XlsxTable>(max_rows, true);
}

}  // namespace quillon::batch
