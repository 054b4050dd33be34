// The parts of a one-sheet workbook other than the sheet's rows, as Excel's own files lay them
// out, and the sheet's cells' XML: what the workbook writer puts into its zip.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::batch::xlsx {

// The cell styles a workbook of scores uses. Each gets its place in the style sheet as it is
// first used, as Excel numbers them; kPlain is always the first.
enum class Style { kPlain, kBold, kPercent, kText, kDate, kMonth, kDateTime, kDateTimeMs, kDuration, kDurationMs };

// The package's fixed parts: its content types, relationships, workbook and theme.
extern const std::string_view kContentTypes, kRootRelationships, kWorkbookRelationships, kWorkbook, kTheme;

// The style sheet of the styles used, in the order of their places (kPlain first).
std::string StyleSheet(const std::vector<Style>& used);
// The document's properties: made and changed at `when` (UTC), and the sheet's name.
std::string CoreProperties(std::time_t when);
std::string AppProperties(std::string_view sheet_name);

// "A", "B", ..., "Z", "AA", ... for the columns 0, 1, ...
std::string ColumnName(std::size_t column);

// A text cell's XML text: & < > escaped, and the characters XML cannot hold (controls other than
// tab and line feed) as _xHHHH_, as readers decode them.
void AppendCellText(std::string& out, std::string_view text);
// Whether `text` is already what std::to_chars writes for the number it reads as, the shortest
// text that reads back as the same double, so that a number cell can take it as it is: a
// number's text made with the fewest digits (12, -0.5, 97.7974) is, one with a leading or
// trailing zero, an exponent or more than fifteen digits is left to be read and written again.
bool IsShortestNumberText(std::string_view text);
// Whether a text cell needs xml:space="preserve": its first or last character is a blank.
bool KeepsBlanks(std::string_view text);

}  // namespace quillon::batch::xlsx
