// The fonts of one sheet document. Text goes out in the standard fonts wherever their encoding
// holds the character; a character they cannot show takes the first of the fallback fonts (free
// TrueType fonts from the system) that has a glyph for it, and only the glyphs used are embedded.
// A character no font has stops the document: nothing of a text is dropped or replaced.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sheet/pdf_file.h"
#include "sheet/standard_fonts.h"
#include "sheet/true_type_font.h"

namespace quillon::sheet {

// Where the fallback fonts are read from, in the order they are tried: DejaVu Sans (Latin
// beyond the standard fonts' encoding, Greek, Cyrillic, Hebrew, Arabic and more), then Droid
// Sans Fallback (Chinese, Japanese, Korean).
std::vector<std::string> DefaultFallbackFonts();
// The bytes of the font file at `path`, for a front end that has no such file (the page carries
// its fonts inside itself): read from here before the disk, by every document after the call.
void ProvideFontFile(const std::string& path, std::string bytes);

// A stretch of text in one font: the codes as its strings hold them (one byte each for a
// standard font, two per glyph for a fallback font) and its advance in 1/1000 of the size.
struct FontPiece {
  int font = 0;  // 0 to 2 the standard fonts, 3 on the fallback fonts
  std::string codes;
  int width = 0;
};

class SheetFonts {
 public:
  explicit SheetFonts(std::vector<std::string> fallback_paths = DefaultFallbackFonts());
  ~SheetFonts();

  // A line of UTF-8 text, right-to-left runs turned for showing, in pieces. Raises
  // std::runtime_error on a character no font has.
  std::vector<FontPiece> Pieces(std::string_view utf8, StandardFont base);
  int Width(std::string_view utf8, StandardFont base);
  // One character's advance in 1/1000 of the size.
  int CharWidth(char32_t c, StandardFont base);

  // The name a content stream gives font `font` ("F1").
  static std::string ResourceName(int font);
  // Writes the fonts used and gives the resource dictionary's font entries.
  std::string Write(PdfFile& file);

 private:
  struct Fallback;
  struct Placed {
    int font;
    std::uint16_t code;  // the WinAnsi code, or the glyph's number in the embedded subset
    int width;
  };
  Placed Place(char32_t c, StandardFont base);
  Fallback* Load(std::size_t index);

  std::vector<std::string> paths_;
  std::vector<std::unique_ptr<Fallback>> fallbacks_;
  bool standard_used_[kStandardFontCount] = {};
  std::unordered_map<char32_t, std::pair<std::size_t, std::uint16_t>> fallback_of_;  // font, subset number
};

// UTF-8 as characters; a byte that starts no character stands as U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

}  // namespace quillon::sheet
