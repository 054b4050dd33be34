// The three standard fonts the sheet writes in (every PDF reader has them, so no font file goes
// into the file): Helvetica and Helvetica-Bold for the headings, the note and the chart, Courier
// for the report's lines. Their widths are the fonts' public metrics, in WinAnsiEncoding.
#pragma once

#include <optional>

namespace quillon::sheet {

enum class StandardFont { kHelvetica = 0, kHelveticaBold = 1, kCourier = 2 };
inline constexpr int kStandardFontCount = 3;

const char* StandardFontName(StandardFont font);  // "Helvetica"
// The WinAnsiEncoding code of a character, or nothing where the encoding has none.
std::optional<unsigned char> WinAnsiCode(char32_t c);
// A code's advance in 1/1000 of the font size.
int StandardWidth(StandardFont font, unsigned char code);

}  // namespace quillon::sheet
