/*
 * Reads a TrueType file held in memory and builds a smaller one from it. The constructor checks
 * the table directory, takes the font's measures and picks a character map; lookups, advances and
 * subsetting then read the raw bytes again through the offsets it kept. A read past the end raises
 * std::runtime_error, in those later calls as well as in the constructor. Subsetting follows
 * composite glyphs to their parts, renumbers them all and writes new tables with fresh offsets and
 * checksums.
 */
#include "sheet/true_type_font.h"

#include <algorithm>
#include <stdexcept>

namespace quillon::sheet {
namespace {

// Big-endian reads; every read is checked against the file's end.
struct Reader {
  // A view, so the bytes have to outlive the Reader. Over a single glyph's bytes, positions count
  // from the glyph's start and the check is against the glyph's end.
  std::string_view bytes;
  std::uint32_t U8(std::size_t at) const {
    if (at >= bytes.size()) throw std::runtime_error("the font file ends too soon");
    return static_cast<unsigned char>(bytes[at]);
  }
  std::uint32_t U16(std::size_t at) const { return U8(at) << 8 | U8(at + 1); }
  // The cast to 16 bits brings the sign back: 0xFF38 reads as -200.
  std::int32_t S16(std::size_t at) const { return static_cast<std::int16_t>(U16(at)); }
  std::uint32_t U32(std::size_t at) const { return U16(at) << 16 | U16(at + 2); }
};

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 8 & 0xFF);
  out += static_cast<char>(v & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}
void Set16(std::string& out, std::size_t at, std::uint32_t v) {
  out[at] = static_cast<char>(v >> 8 & 0xFF);
  out[at + 1] = static_cast<char>(v & 0xFF);
}
void Set32(std::string& out, std::size_t at, std::uint32_t v) {
  Set16(out, at, v >> 16);
  Set16(out, at + 2, v & 0xFFFF);
}

// Adds up big-endian 32-bit words, wrapping at 2^32. A last partial word counts as if filled with
// zeros, so a table has the same sum before and after it is padded in the file.
std::uint32_t CheckSum(std::string_view table) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < table.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k)
      word = word << 8 | (i + k < table.size() ? static_cast<unsigned char>(table[i + k]) : 0u);
    sum += word;
  }
  return sum;
}

// A composite glyph's components: where each one's glyph number stands in its bytes.
std::vector<std::size_t> ComponentSlots(std::string_view glyph) {
  std::vector<std::size_t> slots;
  const Reader r{glyph};
  // A negative contour count marks a composite. The count and the glyph's box take 10 bytes, and
  // the components follow.
  if (glyph.size() < 10 || r.S16(0) >= 0) return slots;
  std::size_t at = 10;
  for (;;) {
    const std::uint32_t flags = r.U16(at);
    slots.push_back(at + 2);
    // After the flags and glyph number (4 bytes) come two offsets, as words or as bytes, then
    // possibly a scale of one, two or four values. With flags 0x0029 the next component starts 4 +
    // 4 + 2 = 10 bytes on, and bit 0x0020 says that there is one.
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    if (flags & 0x0008) at += 2;
    else if (flags & 0x0040) at += 4;
    else if (flags & 0x0080) at += 8;
    if (!(flags & 0x0020)) break;
  }
  return slots;
}

}  // namespace

TrueTypeFont::TrueTypeFont(std::string name, std::string bytes) : name_(std::move(name)), bytes_(std::move(bytes)) {
  const Reader r{bytes_};
  const std::uint32_t version = r.U32(0);
  if (version != 0x00010000 && version != 0x74727565) throw std::runtime_error("not a TrueType font");
  const std::uint32_t count = r.U16(4);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 12 + 16 * i;
    Table t{r.U32(entry + 8), r.U32(entry + 12)};
    // The length is held against what is left after the offset, because offset + length could wrap
    // around in 32 bits.
    if (t.offset > bytes_.size() || t.length > bytes_.size() - t.offset)
      throw std::runtime_error("a font table lies outside the file");
    // Reading the entry's length above has already proved that all 16 bytes are there, so the tag
    // can be copied without a check.
    tables_[std::string(bytes_.data() + entry, 4)] = t;
  }
  // The other methods count on these tables being present. The name table and the hinting tables
  // may be absent.
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf", "cmap"})
    if (!tables_.count(tag)) throw std::runtime_error(std::string("the font has no ") + tag + " table");
  const std::size_t head = tables_["head"].offset, hhea = tables_["hhea"].offset;
  units_per_em_ = static_cast<int>(r.U16(head + 18));
  if (units_per_em_ <= 0) throw std::runtime_error("the font's em is empty");
  box_ = {r.S16(head + 36), r.S16(head + 38), r.S16(head + 40), r.S16(head + 42)};
  long_offsets_ = r.S16(head + 50) == 1;
  ascent_ = r.S16(hhea + 4);
  descent_ = r.S16(hhea + 6);
  metric_count_ = static_cast<int>(r.U16(hhea + 34));
  glyph_count_ = static_cast<int>(r.U16(tables_["maxp"].offset + 4));
  // At least one full metric has to exist, because Advance falls back on the last one.
  if (metric_count_ < 1 || metric_count_ > glyph_count_) throw std::runtime_error("the font's metrics are broken");
  FindCharacterMap();
  // The PostScript name (name ID 6, Windows Unicode), which the subset is called by.
  if (const auto it = tables_.find("name"); it != tables_.end()) {
    const std::size_t base = it->second.offset;
    const std::uint32_t records = r.U16(base + 2), strings = base + r.U16(base + 4);
    for (std::uint32_t i = 0; i < records; ++i) {
      const std::size_t rec = base + 6 + 12 * i;
      if (r.U16(rec + 6) != 6 || r.U16(rec) != 3) continue;
      std::string ps;
      const std::size_t at = strings + r.U16(rec + 10), length = r.U16(rec + 8);
      // The string is UTF-16. The name ends up in the PDF as a name object, so blanks, characters
      // outside ASCII and several with a meaning in PDF syntax are left out.
      for (std::size_t k = 0; k + 1 < length; k += 2) {
        const std::uint32_t c = r.U16(at + k);
        if (c > 0x20 && c < 0x7F && c != '[' && c != ']' && c != '(' && c != ')' && c != '/' && c != '%')
          ps += static_cast<char>(c);
      }
      if (!ps.empty()) name_ = ps;
      break;
    }
  }
}

// A format 12 subtable is preferred wherever it stands in the list, because format 4 stops at
// U+FFFF. Within one format the first Unicode subtable wins, and other formats are passed over.
void TrueTypeFont::FindCharacterMap() {
  const Reader r{bytes_};
  const std::size_t base = tables_["cmap"].offset;
  const std::uint32_t count = r.U16(base + 2);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t rec = base + 4 + 8 * i;
    const std::uint32_t platform = r.U16(rec), encoding = r.U16(rec + 2);
    const std::uint32_t at = static_cast<std::uint32_t>(base + r.U32(rec + 4));
    const int format = static_cast<int>(r.U16(at));
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    if (!unicode) continue;
    if (format == 12 && cmap_format_ != 12) {
      cmap_ = at;
      cmap_format_ = 12;
    } else if (format == 4 && cmap_format_ == 0) {
      cmap_ = at;
      cmap_format_ = 4;
    }
  }
  if (!cmap_format_) throw std::runtime_error("the font has no Unicode character map");
}

std::uint16_t TrueTypeFont::GlyphOf(char32_t c) const {
  const Reader r{bytes_};
  if (cmap_format_ == 12) {
    const std::uint32_t groups = r.U32(cmap_ + 12);
    std::uint32_t low = 0, high = groups;
    // The groups are sorted by character. The glyph is the group's first one plus the distance
    // into the group: start 0x1F600 with first glyph 900 gives 903 for 0x1F603.
    while (low < high) {
      const std::uint32_t mid = (low + high) / 2;
      const std::size_t g = cmap_ + 16 + 12 * static_cast<std::size_t>(mid);
      if (c < r.U32(g)) high = mid;
      else if (c > r.U32(g + 4)) low = mid + 1;
      else return static_cast<std::uint16_t>(r.U32(g + 8) + (c - r.U32(g)));
    }
    return 0;
  }
  if (c > 0xFFFF) return 0;
  const std::uint32_t segments = r.U16(cmap_ + 6) / 2;
  // Four parallel arrays of two-byte values follow the 14-byte header; the extra 2 steps over a
  // padding word between the end codes and the start codes.
  const std::size_t ends = cmap_ + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                    ranges = deltas + 2 * segments;
  for (std::uint32_t s = 0; s < segments; ++s) {
    // Segments are sorted by their end, so the first one ending at or after c is the only one that
    // can hold it. If it starts after c, the character lies in a gap.
    if (c > r.U16(ends + 2 * s)) continue;
    const std::uint32_t start = r.U16(starts + 2 * s);
    if (c < start) return 0;
    const std::uint32_t delta = r.U16(deltas + 2 * s), range = r.U16(ranges + 2 * s);
    // The sum wraps at 16 bits, which lets delta shift downwards: 0x41 + 0xFFE3 gives glyph 0x24.
    if (range == 0) return static_cast<std::uint16_t>((c + delta) & 0xFFFF);
    // range is a distance in bytes from the place where it is itself stored, hence that position
    // in the sum.
    const std::uint32_t glyph = r.U16(ranges + 2 * s + range + 2 * (c - start));
    return glyph == 0 ? 0 : static_cast<std::uint16_t>((glyph + delta) & 0xFFFF);
  }
  return 0;
}

int TrueTypeFont::Scaled(int units) const {
  // Rounded half away from zero, in integers, so that every platform gets the same number.
  const long long n = static_cast<long long>(units) * 1000;
  // With an em of 2048, 1229 units give (1229000 + 1024) / 2048 = 600. Negative values are turned
  // positive first, since integer division cuts toward zero.
  const long long half = units_per_em_ / 2;
  return static_cast<int>(n >= 0 ? (n + half) / units_per_em_ : -((-n + half) / units_per_em_));
}

int TrueTypeFont::Advance(std::uint16_t glyph) const {
  const Reader r{bytes_};
  // Glyphs past the long metrics share the last one's advance; a monospaced font may hold just
  // one.
  const int index = std::min<int>(glyph, metric_count_ - 1);
  return Scaled(static_cast<int>(r.U16(tables_.at("hmtx").offset + 4 * static_cast<std::size_t>(index))));
}

std::string_view TrueTypeFont::TableBytes(const char* tag) const {
  const auto it = tables_.find(tag);
  if (it == tables_.end()) return {};
  return std::string_view(bytes_).substr(it->second.offset, it->second.length);
}

std::string_view TrueTypeFont::GlyphBytes(std::uint16_t glyph) const {
  if (glyph >= glyph_count_) return {};
  const Reader r{bytes_};
  const std::size_t loca = tables_.at("loca").offset;
  // Short offsets are stored halved. The table has one entry more than there are glyphs, so the
  // entry at glyph + 1 gives the end of the last glyph too.
  const std::uint32_t from = long_offsets_ ? r.U32(loca + 4u * glyph) : 2 * r.U16(loca + 2u * glyph);
  const std::uint32_t to = long_offsets_ ? r.U32(loca + 4u * (glyph + 1u)) : 2 * r.U16(loca + 2u * (glyph + 1u));
  const std::string_view glyf = TableBytes("glyf");
  if (to < from || to > glyf.size()) throw std::runtime_error("a glyph lies outside the font's outlines");
  return glyf.substr(from, to - from);
}

TrueTypeFont::Subset TrueTypeFont::Reduce(const std::vector<std::uint16_t>& glyphs) const {
  // The glyphs asked for, in their order, then the glyphs their composites are made of.
  Subset subset;
  const auto keep = [&](std::uint16_t g) {
    if (g >= glyph_count_ || subset.numbers.count(g)) return;
    subset.numbers[g] = static_cast<std::uint16_t>(subset.originals.size());
    subset.originals.push_back(g);
  };
  // Glyph 0 goes in first, so that the list starts at 1. The list should hold no 0, no duplicate
  // and no number past the glyph count: keep skips those, and every later glyph would get a lower
  // number than its code.
  keep(0);
  for (const std::uint16_t g : glyphs) keep(g);
  // originals grows while it is walked, so the parts of parts are found as well. A glyph already
  // kept is not added again, which ends the loop even where composites refer to each other.
  for (std::size_t i = 0; i < subset.originals.size(); ++i) {
    const std::string_view data = GlyphBytes(subset.originals[i]);
    const Reader r{data};
    for (const std::size_t slot : ComponentSlots(data)) keep(static_cast<std::uint16_t>(r.U16(slot)));
  }
  const auto count = static_cast<std::uint32_t>(subset.originals.size());

  std::string glyf, loca, hmtx;
  const Reader r{bytes_};
  const std::size_t metrics = tables_.at("hmtx").offset;
  for (const std::uint16_t g : subset.originals) {
    Put32(loca, static_cast<std::uint32_t>(glyf.size()));
    std::string data(GlyphBytes(g));
    const Reader gr{data};
    for (const std::size_t slot : ComponentSlots(data)) Set16(data, slot, subset.numbers.at(static_cast<std::uint16_t>(gr.U16(slot))));
    glyf += data;
    while (glyf.size() % 4) glyf += '\0';
    const int m = std::min<int>(g, metric_count_ - 1);
    // Every subset glyph gets a full metric of its own, which is why the metric count in hhea is
    // set to the glyph count below.
    Put16(hmtx, r.U16(metrics + 4 * static_cast<std::size_t>(m)));
    // A glyph past the long metrics has its left side bearing in the array after them.
    const std::size_t lsb = g < metric_count_ ? metrics + 4 * static_cast<std::size_t>(g) + 2
                                              : metrics + 4 * static_cast<std::size_t>(metric_count_) +
                                                    2 * static_cast<std::size_t>(g - metric_count_);
    Put16(hmtx, r.U16(lsb));
  }
  Put32(loca, static_cast<std::uint32_t>(glyf.size()));

  std::string head(TableBytes("head")), hhea(TableBytes("hhea")), maxp(TableBytes("maxp"));
  Set32(head, 8, 0);     // checkSumAdjustment, set below
  Set16(head, 50, 1);    // long offsets
  Set16(hhea, 34, count);
  Set16(maxp, 4, count);

  // The map keeps the tags sorted, as the directory has to be, and both loops below walk it in the
  // same order, so offsets and data agree. No cmap goes in, because the PDF addresses the glyphs
  // by number.
  std::map<std::string, std::string> tables{{"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                            {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
  // The hinting programs the outlines' instructions call.
  for (const char* tag : {"cvt ", "fpgm", "prep"})
    if (const std::string_view t = TableBytes(tag); !t.empty()) tables[tag] = std::string(t);

  const auto n = static_cast<std::uint32_t>(tables.size());
  // The largest power of two not above n, for the directory's search fields: nine tables give
  // power 8 and log2 3, so the fields are 128, 3 and 16.
  std::uint32_t power = 1, log2 = 0;
  while (power * 2 <= n) power *= 2, ++log2;
  std::string out;
  Put32(out, 0x00010000);
  Put16(out, n);
  Put16(out, power * 16);
  Put16(out, log2);
  Put16(out, n * 16 - power * 16);
  std::uint32_t offset = 12 + 16 * n;
  std::size_t head_at = 0;
  for (const auto& [tag, data] : tables) {
    out += tag;
    Put32(out, CheckSum(data));
    Put32(out, offset);
    Put32(out, static_cast<std::uint32_t>(data.size()));
    if (tag == "head") head_at = offset;
    // Rounded up to four bytes to match the padding written below: 10 bytes of data move the
    // offset by 12.
    offset += static_cast<std::uint32_t>((data.size() + 3) / 4 * 4);
  }
  for (const auto& [tag, data] : tables) {
    out += data;
    while (out.size() % 4) out += '\0';
  }
  // This has to come last: the sum covers the finished file with the adjustment still 0, and the
  // field then brings the whole to the constant the format sets.
  Set32(out, head_at + 8, 0xB1B0AFBAu - CheckSum(out));
  subset.bytes = std::move(out);
  return subset;
}

}  // namespace quillon::sheet
