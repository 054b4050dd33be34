/*
 * Supplies the XML of a workbook's parts around its rows, and the helpers that put names, texts
 * and numbers into cells. Parts that never change are constants; the style sheet and the document
 * properties are built on call. The pieces refer to each other by part name, relationship id and
 * style position, so a change in one usually needs its match in another. The workbook writer adds
 * the parts to its zip, and calls the cell helpers while it makes each row.
 */
#include "io/xlsx_parts.h"

#include <array>
#include <cctype>

namespace quillon::batch::xlsx {

// A macro rather than a constant, so that it joins the string literals after it at compile time.
#define QUILLON_XML_HEAD "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"

// The part names here must be those under which the workbook writer adds its zip entries, or a
// reader cannot tell what a part is.
const std::string_view kContentTypes =
    QUILLON_XML_HEAD
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/docProps/app.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
    "<Override PartName=\"/docProps/core.xml\" ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "</Types>";

const std::string_view kRootRelationships =
    QUILLON_XML_HEAD
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
    "</Relationships>";

// Targets are relative to the xl folder. rId1 is the id by which kWorkbook's sheet element finds
// its worksheet.
const std::string_view kWorkbookRelationships =
    QUILLON_XML_HEAD
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"theme/theme1.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

// The sheet's name stands here as fixed text, and AppProperties is given it separately: the two
// have to agree.
const std::string_view kWorkbook =
    QUILLON_XML_HEAD
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
    "<workbookPr defaultThemeVersion=\"124226\"/>"
    "<bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews>"
    "<sheets><sheet name=\"Scores\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "<calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";

const std::string_view kTheme =
#include "io/xlsx_theme.inc"
    ;

namespace {

// A style's number format, or null for the general one.
const char* NumberFormat(Style style) {
  // A style added to the enum needs its case here, or it falls through to the general format.
  switch (style) {
    case Style::kPlain:
    case Style::kBold: return nullptr;
    // Four decimals without a percent sign: a percent format would show the value multiplied by
    // 100.
    case Style::kPercent: return "0.0000";
    case Style::kText: return "@";
    case Style::kDate: return "yyyy-mm-dd";
    case Style::kMonth: return "yyyy-mm";
    case Style::kDateTime: return "yyyy-mm-dd hh:mm:ss";
    case Style::kDateTimeMs: return "yyyy-mm-dd hh:mm:ss.000";
    // The brackets let the hours run past a day: 27 hours show as 27:00:00, not as 3:00:00.
    case Style::kDuration: return "[h]:mm:ss";
    case Style::kDurationMs: return "[h]:mm:ss.000";
  }
  return nullptr;
}

void AppendAttributeText(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

}  // namespace

// A cell names its style by its position in `used`, so the xf elements must keep that order, with
// none skipped. For plain, bold, percent, date, the cells' numbers are 0 to 3, and the two custom
// formats become 164 and 165.
std::string StyleSheet(const std::vector<Style>& used) {
  // The custom number formats get their numbers from 164 on, in the order of their styles.
  std::string formats, cells;
  int next_format = 164, format_count = 0;
  for (const Style style : used) {
    const char* format = NumberFormat(style);
    // 0 is the built-in general format; numbers below 164 are left to the built-in ones.
    int id = 0;
    if (format) {
      id = next_format++;
      ++format_count;
      formats += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"";
      AppendAttributeText(formats, format);
      formats += "\"/>";
    }
    // Font 1 is the bold one, the second in the fonts list below.
    cells += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"" + (style == Style::kBold ? "1" : "0") +
             "\" fillId=\"0\" borderId=\"0\" xfId=\"0\"";
    if (style == Style::kBold) cells += " applyFont=\"1\"";
    if (format) cells += " applyNumberFormat=\"1\"";
    cells += "/>";
  }
  std::string s = QUILLON_XML_HEAD
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // Left out when no style has a format of its own. The elements from here on follow the order the
  // schema sets, which readers may insist on.
  if (format_count > 0) s += "<numFmts count=\"" + std::to_string(format_count) + "\">" + formats + "</numFmts>";
  // Excel keeps the first two fills for itself, none and gray125, so both are listed though the
  // cells use only fill 0.
  s += "<fonts count=\"2\"><font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/><family val=\"2\"/>"
       "<scheme val=\"minor\"/></font><font><b/><sz val=\"11\"/><color theme=\"1\"/><name val=\"Calibri\"/>"
       "<family val=\"2\"/><scheme val=\"minor\"/></font></fonts>"
       "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/>"
       "</fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
       "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>";
  s += "<cellXfs count=\"" + std::to_string(used.size()) + "\">" + cells + "</cellXfs>";
  s += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
       "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
       "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
  return s;
}

std::string CoreProperties(std::time_t when) {
  std::tm t{};
  // UTC, to match the Z that ends the stamp; the caller's own buffer is filled, not one shared
  // between threads.
  gmtime_r(&when, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &t);
  return std::string(QUILLON_XML_HEAD
                     "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                     "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                     "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
                     "<dcterms:created xsi:type=\"dcterms:W3CDTF\">") +
         stamp + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp +
         "</dcterms:modified></cp:coreProperties>";
}

// The counts in the text are fixed for a single worksheet.
std::string AppProperties(std::string_view sheet_name) {
  std::string s = QUILLON_XML_HEAD
      "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
      "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
      "</vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts>"
      "<vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>";
  AppendAttributeText(s, sheet_name);
  s += "</vt:lpstr></vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
       "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion>"
       "</Properties>";
  return s;
}

std::string ColumnName(std::size_t column) {
  std::string name;
  // Letters have no zero, so 1 is taken off before each division. Column 27 starts as n = 28: 27 %
  // 26 gives B, then n = 27 / 26 = 1 gives A, and n = 0 ends it as AB.
  for (std::size_t n = column + 1; n > 0; n = (n - 1) / 26)
    name.insert(name.begin(), static_cast<char>('A' + (n - 1) % 26));
  return name;
}

// A literal _xHHHH_ in the text is not escaped here, and a reader would decode it: the caller has
// to escape it first.
void AppendCellText(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The bytes written as they are: all but & < > and the controls XML cannot hold.
  static constexpr auto kPlain = [] {
    std::array<bool, 256> plain{};
    // Bytes from 0x80 up pass, so UTF-8 sequences stay whole. A carriage return does not, as an
    // XML parser would turn it into a line feed: it is written _x000D_.
    for (int c = 0; c < 256; ++c) plain[c] = c >= 0x20 || c == '\t' || c == '\n';
    plain['&'] = plain['<'] = plain['>'] = false;
    return plain;
  }();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t run = i;
    while (run < text.size() && kPlain[static_cast<unsigned char>(text[run])]) ++run;
    // Whole runs of plain bytes are appended at once; only the byte that stopped the run is
    // handled singly.
    out.append(text.data() + i, run - i);
    if (run == text.size()) break;
    const auto u = static_cast<unsigned char>(text[run]);
    switch (u) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        out += "_x00";
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
        out += '_';
    }
    i = run + 1;
  }
}

bool KeepsBlanks(std::string_view text) {
  // The cast is needed because isspace is undefined for negative values, which bytes of UTF-8 text
  // may be as plain chars.
  return !text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) ||
                           std::isspace(static_cast<unsigned char>(text.back())));
}

// A text of at most fifteen significant digits is the only one of so few that reads as its
// double (DBL_DIG), so the shortest text of that double has its digits. std::to_chars then
// writes them as printf's %f or %e, whichever is shorter, %f on a tie: %f is the text itself
// where it has no leading or trailing zero, and %e takes the digits, a point after the first
// where there are more, and four characters of exponent (e+04, e-05).
bool IsShortestNumberText(std::string_view text) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // The sign is skipped and not counted, as it lengthens both forms alike.
  std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  const std::size_t whole_from = i;
  while (i < text.size() && digit(text[i])) ++i;
  const std::size_t whole = i - whole_from;
  // Six digits before the point may be shorter as %e (100000 is 1e+05).
  if (whole == 0 || whole > 5 || (whole > 1 && text[whole_from] == '0')) return false;
  const bool zero = text[whole_from] == '0';
  if (i == text.size()) return true;  // a whole number of five digits or fewer, -0 among them
  if (text[i] != '.') return false;
  const std::size_t fraction_from = ++i;
  while (i < text.size() && digit(text[i])) ++i;
  const std::size_t fraction = i - fraction_from;
  // Refuses 1.5x, 1. and 1.50. With the last digit known not to be 0, the search for leading zeros
  // below must stop inside the text.
  if (i != text.size() || fraction == 0 || text.back() == '0') return false;
  if (!zero) return whole + fraction <= 15;  // %e is four characters longer
  std::size_t leading = 0;  // 0.0005: the zeros before the first significant digit
  while (text[fraction_from + leading] == '0') ++leading;
  const std::size_t significant = fraction - leading;
  // Fixed counts the 0 and the point. 0.0005 has one significant digit: 6 characters against 5 for
  // 5e-04, so no. 0.001 ties at 5 and 0.0012 takes 6 against 7, so both are kept.
  const std::size_t fixed = 2 + fraction, exponent = significant + (significant > 1 ? 1 : 0) + 4;
  return significant <= 15 && fixed <= exponent;
}

}  // namespace quillon::batch::xlsx
