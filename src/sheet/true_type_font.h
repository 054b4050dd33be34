// A TrueType font file read for what the sheet needs of it: which glyph shows a character, the
// glyph's advance, the font's box and heights, and a subset of the file holding only the glyphs
// a document used, renumbered from 1 (0 stays the missing glyph), for embedding.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::sheet {

class TrueTypeFont {
 public:
  // The file's bytes; raises std::runtime_error where they are no TrueType font with outlines.
  TrueTypeFont(std::string name, std::string bytes);

  const std::string& name() const { return name_; }  // the font's PostScript name, or the given one
  // The glyph showing `c`, or 0 where the font has none.
  std::uint16_t GlyphOf(char32_t c) const;
  // A glyph's advance in 1/1000 of the font size, rounded.
  int Advance(std::uint16_t glyph) const;
  int units_per_em() const { return units_per_em_; }
  // In 1/1000 of the font size.
  int ascent() const { return Scaled(ascent_); }
  int descent() const { return Scaled(descent_); }
  std::array<int, 4> box() const { return {Scaled(box_[0]), Scaled(box_[1]), Scaled(box_[2]), Scaled(box_[3])}; }

  // The file reduced to `glyphs` and the glyphs their composites are made of: 0 stays the
  // missing glyph, `glyphs` are numbered from 1 in their order, the composites' parts after them.
  struct Subset {
    std::map<std::uint16_t, std::uint16_t> numbers;  // original glyph -> subset glyph
    std::vector<std::uint16_t> originals;           // subset glyph -> original glyph
    std::string bytes;
  };
  Subset Reduce(const std::vector<std::uint16_t>& glyphs) const;

 private:
  struct Table {
    std::uint32_t offset = 0, length = 0;
  };
  std::string_view TableBytes(const char* tag) const;
  std::string_view GlyphBytes(std::uint16_t glyph) const;
  int Scaled(int units) const;
  void FindCharacterMap();

  std::string name_;
  std::string bytes_;
  std::map<std::string, Table> tables_;
  int units_per_em_ = 1000;
  int ascent_ = 0, descent_ = 0;
  std::array<int, 4> box_{};
  int glyph_count_ = 0;
  int metric_count_ = 0;
  bool long_offsets_ = false;
  std::uint32_t cmap_ = 0;  // the offset of the Unicode subtable used (format 4 or 12), 0: none
  int cmap_format_ = 0;
};

}  // namespace quillon::sheet
