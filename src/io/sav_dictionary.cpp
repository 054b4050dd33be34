#include "io/sav_dictionary.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "text/text_encoding.h"

namespace quillon::batch {
namespace {

// The file's own header is 176 bytes; its layout code (2 or 3) at 64 tells the byte order.
constexpr std::size_t kHeaderBytes = 176;
constexpr std::size_t kLayoutCodeAt = 64;
// A very long text's pieces hold 252 bytes each (the last one the rest).
constexpr long kPieceBytes = 252;

class Reader {
 public:
  explicit Reader(const std::string& b) : b_(b) {}
  bool Int(std::size_t at, std::int32_t& v) const {
    if (at + 4 > b_.size()) return false;
    std::memcpy(&v, b_.data() + at, 4);
    return true;
  }

 private:
  const std::string& b_;
};

struct VariableRecord {
  std::size_t name_at;  // its 8-byte short name
  std::size_t format_at;  // its print format, then its write format
  std::int32_t type;      // 0 a number, 1 to 255 a text's width
};

std::string Trimmed(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return std::string(name);
}

}  // namespace

bool MendSavDictionary(std::string& bytes) {
  const Reader r(bytes);
  std::int32_t layout = 0;
  if (bytes.compare(0, 4, "$FL2") != 0 || !r.Int(kLayoutCodeAt, layout) || (layout != 2 && layout != 3))
    return false;  // another byte order than ours, or no SPSS file: left as written
  std::vector<VariableRecord> records;
  std::map<std::string, long> very_long;  // a very long text's short name and its width
  // Where the long names' record (subtype 13) and the very long texts' (14) begin (their size
  // field) and end.
  std::size_t names_at = 0, names_end = 0, widths_at = 0, widths_end = 0;
  std::size_t at = kHeaderBytes;
  for (;;) {
    std::int32_t kind = 0;
    if (!r.Int(at, kind)) return false;
    at += 4;
    if (kind == 2) {
      std::int32_t type = 0, has_label = 0, missing = 0;
      if (!r.Int(at, type) || !r.Int(at + 4, has_label) || !r.Int(at + 8, missing)) return false;
      if (type != -1) records.push_back({at + 20, at + 12, type});
      at += 28;
      if (has_label) {
        std::int32_t length = 0;
        if (!r.Int(at, length) || length < 0) return false;
        at += 4 + (static_cast<std::size_t>(length) + 3) / 4 * 4;
      }
      at += static_cast<std::size_t>(missing < 0 ? -missing : missing) * 8;
    } else if (kind == 3) {
      std::int32_t count = 0;
      if (!r.Int(at, count) || count < 0) return false;
      at += 4;
      for (std::int32_t i = 0; i < count; ++i) {
        if (at + 9 > bytes.size()) return false;
        const auto length = static_cast<unsigned char>(bytes[at + 8]);
        at += 8 + (length + 8u) / 8 * 8;
      }
      std::int32_t four = 0, variables = 0;
      if (!r.Int(at, four) || four != 4 || !r.Int(at + 4, variables) || variables < 0) return false;
      at += 8 + static_cast<std::size_t>(variables) * 4;
    } else if (kind == 6) {
      std::int32_t lines = 0;
      if (!r.Int(at, lines) || lines < 0) return false;
      at += 4 + static_cast<std::size_t>(lines) * 80;
    } else if (kind == 7) {
      std::int32_t subtype = 0, size = 0, count = 0;
      if (!r.Int(at, subtype) || !r.Int(at + 4, size) || !r.Int(at + 8, count) || size < 0 || count < 0) return false;
      at += 12;
      const std::size_t length = static_cast<std::size_t>(size) * static_cast<std::size_t>(count);
      if (at + length > bytes.size()) return false;
      if (subtype == 13) names_at = at - 8, names_end = at + length;
      if (subtype == 14) widths_at = at - 8, widths_end = at + length;
      if (subtype == 14) {
        // NAME=WIDTH, each ended by a zero byte and a tab.
        std::string_view list(bytes.data() + at, length);
        while (!list.empty()) {
          const auto end = list.find('\t');
          std::string_view entry = list.substr(0, end);
          while (!entry.empty() && entry.back() == '\0') entry.remove_suffix(1);
          const auto eq = entry.find('=');
          if (eq != std::string_view::npos)
            very_long[Trimmed(entry.substr(0, eq))] = std::atol(std::string(entry.substr(eq + 1)).c_str());
          list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        }
      }
      at += length;
    } else if (kind == 999) {
      break;
    } else {
      return false;
    }
  }

  // Which records are the pieces after a very long text's first.
  std::vector<bool> piece(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto found = very_long.find(Trimmed(std::string_view(bytes).substr(records[i].name_at, 8)));
    if (found == very_long.end()) continue;
    const long pieces = (found->second + kPieceBytes - 1) / kPieceBytes;
    for (long p = 1; p < pieces && i + 1 < records.size(); ++p) piece[++i] = true;
  }
  // Every short name valid and unique: a piece that shares another variable's name, or a name
  // cut inside a character (ReadStat takes a long name's first 8 bytes), gets a name no record
  // has: its first letters, @ and a number.
  const auto name_of = [&](std::size_t i) { return Trimmed(std::string_view(bytes).substr(records[i].name_at, 8)); };
  std::set<std::string> taken;
  for (std::size_t i = 0; i < records.size(); ++i)
    if (!piece[i] && IsValidUtf8(name_of(i))) taken.insert(name_of(i));
  std::map<std::string, std::string> renamed;  // a variable's old short name and its new one
  long counter = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::string name = name_of(i);
    const bool valid = IsValidUtf8(name);
    if (valid && (!piece[i] || !taken.count(name))) {
      taken.insert(name);
      continue;
    }
    std::string stem;
    for (const char c : name.substr(0, 3))
      if (static_cast<unsigned char>(c) < 0x80) stem += c;
    if (stem.empty() || !std::isalpha(static_cast<unsigned char>(stem[0]))) stem.insert(0, 1, 'V');
    std::string fresh;
    do {
      const std::string number = std::to_string(counter++);
      fresh = stem.substr(0, std::min(stem.size(), 8 - number.size() - 1));
      fresh.append(1, '@').append(number);
    } while (taken.count(fresh));
    taken.insert(fresh);
    if (!piece[i]) renamed[name] = fresh;
    fresh.resize(8, ' ');
    bytes.replace(records[i].name_at, 8, fresh);
  }
  // The long names' and the very long texts' records name variables by their short names: those
  // renamed are renamed there too (the later record first, as its place moves with the earlier).
  if (!renamed.empty()) {
    struct Part {
      std::size_t at, end;
      char separator;  // what ends an entry's name: "=" in both
    };
    std::vector<Part> parts;
    if (names_at) parts.push_back({names_at, names_end, '='});
    if (widths_at) parts.push_back({widths_at, widths_end, '='});
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.at > b.at; });
    for (const Part& part : parts) {
      const std::string old(bytes, part.at + 8, part.end - part.at - 8);
      std::string mended;
      std::size_t start = 0;
      while (start < old.size()) {
        std::size_t end = old.find('\t', start);
        if (end == std::string::npos) end = old.size();
        std::string entry = old.substr(start, end - start);
        const std::size_t eq = entry.find(part.separator);
        if (eq != std::string::npos) {
          const auto found = renamed.find(Trimmed(std::string_view(entry).substr(0, eq)));
          if (found != renamed.end()) entry.replace(0, eq, found->second);
        }
        mended += entry;
        if (end < old.size()) mended += '\t';
        start = end + 1;
      }
      const auto count = static_cast<std::int32_t>(mended.size());
      std::string head(8, '\0');
      const std::int32_t one = 1;
      std::memcpy(head.data(), &one, 4);
      std::memcpy(head.data() + 4, &count, 4);
      bytes.replace(part.at, part.end - part.at, head + mended);
    }
  }
  // A text's print and write formats: A and its width (format type 1).
  for (const VariableRecord& record : records) {
    if (record.type <= 0) continue;
    const std::int32_t format = (1 << 16) | (record.type << 8);
    std::memcpy(bytes.data() + record.format_at, &format, 4);
    std::memcpy(bytes.data() + record.format_at + 4, &format, 4);
  }
  return true;
}

}  // namespace quillon::batch
