/*
 * Turns UTF-8 text into pieces of font codes with their widths, and later writes the font objects
 * those codes refer to. Text is decoded, put in display order and placed character by character;
 * placing also records which font, and in a fallback font which glyph, is used. Writing goes by
 * those records, so it has to come after all the text is placed: a glyph numbered later would be
 * absent from the subset, the widths and the ToUnicode map. A glyph keeps the number it first
 * gets, so codes already handed out stay valid.
 */
#include "sheet/sheet_fonts.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace quillon::sheet {

// One fallback font after its first load. glyphs and characters grow together, and number_of holds
// a glyph's position in them plus one, so glyphs[number - 1] leads back to the original glyph.
struct SheetFonts::Fallback {
  std::optional<TrueTypeFont> font;  // nothing where the file cannot be read
  std::vector<std::uint16_t> glyphs;  // the glyphs used, in their order: the subset's 1, 2, ...
  // Where two characters share a glyph only the first is kept, and copied text shows that one for
  // both.
  std::vector<char32_t> characters;   // the character each stands for
  std::unordered_map<std::uint16_t, std::uint16_t> number_of;
};

namespace {

// ASCII digits and punctuation lie outside these ranges, so they end a run in ShownOrder and keep
// their order; Arabic-Indic digits (U+0660 on) lie inside and are turned with the letters.
bool RightToLeft(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The order a line is shown in: each run of right-to-left letters (with the blanks between
// them) reversed in place. Enough for a Hebrew or Arabic note; not the whole bidirectional
// algorithm (numbers inside such a run are turned too).
std::u32string ShownOrder(std::u32string text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!RightToLeft(text[i])) {
      ++i;
      continue;
    }
    // last marks the last right-to-left letter seen, so the blanks after the run stay where they
    // are: with A and B for two Hebrew letters, "A B x" becomes "B A x".
    std::size_t end = i + 1, last = i;
    while (end < text.size() && (RightToLeft(text[end]) || text[end] == U' ')) {
      if (RightToLeft(text[end])) last = end;
      ++end;
    }
    std::reverse(text.begin() + static_cast<std::ptrdiff_t>(i), text.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    i = last + 1;
  }
  return text;
}

std::string Hex4(unsigned v) {
  char out[8];
  std::snprintf(out, sizeof out, "%04X", v & 0xFFFF);
  return out;
}

// ToUnicode values are UTF-16, so a character past U+FFFF goes out as a surrogate pair: U+1F600
// leaves v = 0xF600, which gives 0xD800 + 0x3D and 0xDC00 + 0x200, written D83DDE00.
std::string Utf16Hex(char32_t c) {
  if (c < 0x10000) return Hex4(static_cast<unsigned>(c));
  const unsigned v = static_cast<unsigned>(c) - 0x10000;
  return Hex4(0xD800 + (v >> 10)) + Hex4(0xDC00 + (v & 0x3FF));
}

// Six capital letters naming a subset, from the font and its glyphs, as the format asks.
std::string SubsetTag(const std::string& name, const std::vector<std::uint16_t>& glyphs) {
  // A 32-bit FNV-1a hash of the name and then of each glyph's two bytes. Nothing else enters it,
  // so the same font with the same glyph list gets the same tag in every run.
  std::uint32_t h = 2166136261u;
  const auto mix = [&h](unsigned char b) { h = (h ^ b) * 16777619u; };
  for (const char c : name) mix(static_cast<unsigned char>(c));
  for (const std::uint16_t g : glyphs) mix(static_cast<unsigned char>(g >> 8)), mix(static_cast<unsigned char>(g));
  std::string tag;
  for (int i = 0; i < 6; ++i, h /= 26) tag += static_cast<char>('A' + h % 26);
  return tag;
}

// Lets a reader search and copy the text: characters[0] belongs to code 0001, because code 0 is
// the missing glyph.
std::string ToUnicodeMap(const std::vector<char32_t>& characters) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo <</Registry (Adobe)"
      "/Ordering (UCS)/Supplement 0>> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A bfchar section may hold at most 100 entries, so 250 characters go out as sections of 100,
  // 100 and 50.
  for (std::size_t from = 0; from < characters.size(); from += 100) {
    const std::size_t to = std::min(characters.size(), from + 100);
    map.append(std::to_string(to - from)).append(" beginbfchar\n");
    for (std::size_t i = from; i < to; ++i)
      map.append("<").append(Hex4(static_cast<unsigned>(i + 1))).append("> <").append(Utf16Hex(characters[i])).append(">\n");
    map += "endbfchar\n";
  }
  return map + "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
}

}  // namespace

namespace {

std::map<std::string, std::string>& ProvidedFonts() {
  static std::map<std::string, std::string> fonts;
  return fonts;
}

}  // namespace

// A second call for the same path replaces the bytes, but a SheetFonts that has already loaded
// that font keeps what it has.
void ProvideFontFile(const std::string& path, std::string bytes) { ProvidedFonts()[path] = std::move(bytes); }

std::vector<std::string> DefaultFallbackFonts() {
  return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"};
}

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits tell how many continuation bytes follow; -1 marks a byte that
    // cannot start a character. For E2 82 AC, extra is 2 and c starts as 0x02, then becomes 0x82
    // and finally 0x20AC, the euro sign.
    int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    bool good = extra >= 0;
    for (int k = 1; good && k <= extra; ++k) {
      if (i + static_cast<std::size_t>(k) >= s.size()) {
        good = false;
        break;
      }
      const auto next = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) good = false;
      else c = c << 6 | (next & 0x3F);
    }
    if (!good) {
      out += U'\uFFFD';
      // Only one byte is skipped, so a good character right after a cut-off sequence is still
      // read.
      ++i;
      continue;
    }
    out += c;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

SheetFonts::SheetFonts(std::vector<std::string> fallback_paths) : paths_(std::move(fallback_paths)) {
  // One empty slot for each path, so that an index into paths_ is also an index into fallbacks_.
  fallbacks_.resize(paths_.size());
}

// Defined here because destroying a unique_ptr<Fallback> needs the complete type, which the header
// only declares.
SheetFonts::~SheetFonts() = default;

// Reads each font at most once. The slot is filled before the file is opened, so a missing or
// broken file leaves a Fallback without a font and is not tried again. The result is never null,
// but its font may be empty.
SheetFonts::Fallback* SheetFonts::Load(std::size_t index) {
  if (!fallbacks_[index]) {
    fallbacks_[index] = std::make_unique<Fallback>();
    const std::string& path = paths_[index];
    std::string bytes;
    if (const auto it = ProvidedFonts().find(path); it != ProvidedFonts().end()) {
      bytes = it->second;
    } else {
      std::ifstream file(path, std::ios::binary);
      std::ostringstream read;
      read << file.rdbuf();
      if (file) bytes = read.str();
    }
    if (!bytes.empty()) {
      try {
        // The file name up to its first dot, "DejaVuSans" for the first default font, serves only
        // where the font gives no usable PostScript name itself.
        std::string stem = path.substr(path.find_last_of('/') + 1);
        stem = stem.substr(0, stem.find('.'));
        fallbacks_[index]->font.emplace(stem, std::move(bytes));
      } catch (const std::runtime_error&) {
        // A broken file is a font the system does not have.
      }
    }
  }
  return fallbacks_[index].get();
}

// Tries the standard font, then the answer found earlier for this character, then the fallback
// fonts in order. It also marks what it picks as used, and since Width and CharWidth come through
// here, measuring a text is enough to have its fonts written.
SheetFonts::Placed SheetFonts::Place(char32_t c, StandardFont base) {
  if (c == U'\t') c = U' ';
  if (const auto code = WinAnsiCode(c)) {
    standard_used_[static_cast<int>(base)] = true;
    return {static_cast<int>(base), *code, StandardWidth(base, *code)};
  }
  if (const auto it = fallback_of_.find(c); it != fallback_of_.end()) {
    const Fallback& f = *fallbacks_[it->second.first];
    return {kStandardFontCount + static_cast<int>(it->second.first), it->second.second,
            f.font->Advance(f.glyphs[it->second.second - 1u])};
  }
  for (std::size_t k = 0; k < paths_.size(); ++k) {
    Fallback* f = Load(k);
    if (!f->font) continue;
    const std::uint16_t glyph = f->font->GlyphOf(c);
    if (!glyph) continue;
    // Another character may already have brought this glyph in; emplace then finds its number and
    // nothing is added.
    auto [it, added] = f->number_of.emplace(glyph, static_cast<std::uint16_t>(f->glyphs.size() + 1));
    if (added) {
      if (f->glyphs.size() >= 0xFFFE) throw std::runtime_error("the texts need more glyphs than one font can hold");
      f->glyphs.push_back(glyph);
      f->characters.push_back(c);
    }
    fallback_of_[c] = {k, it->second};
    return {kStandardFontCount + static_cast<int>(k), it->second, f->font->Advance(glyph)};
  }
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  throw std::runtime_error(std::string("the text holds a character that no font on this system can show (") +
                           code + ")");
}

// A new piece begins only where the font changes. An empty text gives no pieces.
std::vector<FontPiece> SheetFonts::Pieces(std::string_view utf8, StandardFont base) {
  std::vector<FontPiece> pieces;
  for (const char32_t c : ShownOrder(DecodeUtf8(utf8))) {
    const Placed p = Place(c, base);
    if (pieces.empty() || pieces.back().font != p.font) pieces.push_back({p.font, {}, 0});
    FontPiece& piece = pieces.back();
    if (p.font < kStandardFontCount) {
      piece.codes += static_cast<char>(p.code);
    } else {
      // High byte first, as the Identity-H encoding named in Write reads its codes.
      piece.codes += static_cast<char>(p.code >> 8);
      piece.codes += static_cast<char>(p.code & 0xFF);
    }
    piece.width += p.width;
  }
  return pieces;
}

int SheetFonts::Width(std::string_view utf8, StandardFont base) {
  int width = 0;
  for (const FontPiece& p : Pieces(utf8, base)) width += p.width;
  return width;
}

int SheetFonts::CharWidth(char32_t c, StandardFont base) { return Place(c, base).width; }

std::string SheetFonts::ResourceName(int font) {
  std::string name = "F";
  return name.append(std::to_string(font + 1));
}

// Objects are written from the inside out, because each one needs the number of the object it
// refers to: font program, descriptor, CID font and ToUnicode map, then the Type0 font that text
// selects.
std::string SheetFonts::Write(PdfFile& file) {
  std::string entries;
  for (int f = 0; f < kStandardFontCount; ++f) {
    if (!standard_used_[f]) continue;
    std::string body = "<</Type/Font/Subtype/Type1/BaseFont/";
    body.append(StandardFontName(static_cast<StandardFont>(f))).append("/Encoding/WinAnsiEncoding/FirstChar 32/LastChar 255/Widths[");
    for (int code = 32; code <= 255; ++code) {
      if (code > 32) body += ' ';
      body += std::to_string(StandardWidth(static_cast<StandardFont>(f), static_cast<unsigned char>(code)));
    }
    body += "]>>";
    entries.append("/").append(ResourceName(f)).append(" ").append(std::to_string(file.Object(body))).append(" 0 R");
  }
  for (std::size_t k = 0; k < fallbacks_.size(); ++k) {
    const Fallback* f = fallbacks_[k].get();
    // A slot is null where the font was never tried, and has no glyphs where it was loaded but
    // lacked the characters asked for.
    if (!f || f->glyphs.empty()) continue;
    // Reduce numbers the glyphs from 1 in the order given, which are the numbers Place has put
    // into the codes. Sorting the list here would make the text show the wrong glyphs.
    const TrueTypeFont::Subset subset = f->font->Reduce(f->glyphs);
    const std::string name = SubsetTag(f->font->name(), f->glyphs) + "+" + f->font->name();
    const int program = file.Stream("/Length1 " + std::to_string(subset.bytes.size()), subset.bytes);
    const auto box = f->font->box();
    std::string descriptor = "<</Type/FontDescriptor/FontName/" + name + "/Flags 4/FontBBox[";
    descriptor.append(std::to_string(box[0])).append(" ").append(std::to_string(box[1])).append(" ")
        .append(std::to_string(box[2])).append(" ").append(std::to_string(box[3]))
        .append("]/ItalicAngle 0/Ascent ").append(std::to_string(f->font->ascent()))
        .append("/Descent ").append(std::to_string(f->font->descent()))
        .append("/CapHeight ").append(std::to_string(f->font->ascent()))
        .append("/StemV 80/FontFile2 ").append(std::to_string(program)).append(" 0 R>>");
    const int described = file.Object(descriptor);
    // The leading 1 is the first code the widths belong to: two glyphs 600 and 500 wide give
    // [1[600 500]].
    std::string widths = "[1[";
    for (std::size_t i = 0; i < f->glyphs.size(); ++i) {
      if (i) widths += ' ';
      widths += std::to_string(f->font->Advance(f->glyphs[i]));
    }
    widths += "]]";
    std::string cid = "<</Type/Font/Subtype/CIDFontType2/BaseFont/" + name;
    // Identity holds because code and glyph number are the same in the renumbered subset.
    cid.append("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ")
        .append(std::to_string(described)).append(" 0 R/DW 1000/W").append(widths).append("/CIDToGIDMap/Identity>>");
    const int descendant = file.Object(cid);
    const int to_unicode = file.Stream("", ToUnicodeMap(f->characters));
    std::string type0 = "<</Type/Font/Subtype/Type0/BaseFont/" + name;
    type0.append("/Encoding/Identity-H/DescendantFonts[").append(std::to_string(descendant))
        .append(" 0 R]/ToUnicode ").append(std::to_string(to_unicode)).append(" 0 R>>");
    entries.append("/").append(ResourceName(kStandardFontCount + static_cast<int>(k))).append(" ")
        .append(std::to_string(file.Object(type0))).append(" 0 R");
  }
  return entries;
}

}  // namespace quillon::sheet
