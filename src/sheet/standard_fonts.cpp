/*
 * Tells whether WinAnsiEncoding has a character and how wide its code is, from one table of 256
 * entries. Characters up to U+00FF are looked up in the table directly, the others in a sorted
 * list drawn from it at first use.
 */
#include "sheet/standard_fonts.h"

#include <algorithm>
#include <array>

namespace quillon::sheet {
namespace {

struct Code {
  int code;
  char32_t character;
  int widths[kStandardFontCount];
};

// Indexed by code, so the included entries have to stand in code order.
constexpr Code kCodes[256] = {
#include "sheet/standard_font_widths.inc"
};

// The encoding's characters above U+00FF, sorted, for a binary search.
struct Reverse {
  std::array<std::pair<char32_t, unsigned char>, 32> entries{};
  std::size_t size = 0;
};
const Reverse& HighCharacters() {
  static const Reverse reverse = [] {
    Reverse r;
    // entries has room for 32, so the table may hold no more than 32 characters above U+00FF.
    for (const Code& c : kCodes)
      if (c.character > 0xFF) r.entries[r.size++] = {c.character, static_cast<unsigned char>(c.code)};
    std::sort(r.entries.begin(), r.entries.begin() + static_cast<std::ptrdiff_t>(r.size));
    return r;
  }();
  return reverse;
}

}  // namespace

const char* StandardFontName(StandardFont font) {
  switch (font) {
    case StandardFont::kHelvetica: return "Helvetica";
    case StandardFont::kHelveticaBold: return "Helvetica-Bold";
    case StandardFont::kCourier: return "Courier";
  }
  return "Helvetica";
}

std::optional<unsigned char> WinAnsiCode(char32_t c) {
  if (c <= 0xFF) {
    // Codes 0x80 to 0x9F stand for other characters; the C1 controls have no code.
    if (kCodes[c].character == c) return static_cast<unsigned char>(c);
    return std::nullopt;
  }
  const Reverse& r = HighCharacters();
  const auto end = r.entries.begin() + static_cast<std::ptrdiff_t>(r.size);
  // Paired with 0, the lowest code, c sorts at or before its own entry, so the search cannot step
  // past it.
  const auto it = std::lower_bound(r.entries.begin(), end, std::pair<char32_t, unsigned char>{c, 0});
  if (it != end && it->first == c) return it->second;
  return std::nullopt;
}

int StandardWidth(StandardFont font, unsigned char code) { return kCodes[code].widths[static_cast<int>(font)]; }

}  // namespace quillon::sheet
