#include "io/sav_rows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quillon::batch {
namespace {

constexpr unsigned char kRaw = 253, kBlanks = 254, kSystemMissing = 255, kEndOfFile = 252;
constexpr char kEightBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
constexpr std::size_t kSegment = 256, kSegmentTaken = 255;
static_assert(std::endian::native == std::endian::little, "a text's slots are read as little-endian words");

// `n` bytes (1 to 8) as the low bytes of a little-endian word, the rest zero. Put together in a
// register from loads that overlap, not copied through memory byte by byte: reading the word
// back from bytes just stored singly would stall the processor.
std::uint64_t Load(const char* p, std::size_t n) {
  if (n == 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  if (n >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + n - 4, 4);
    return low | std::uint64_t{high} << (8 * (n - 4));
  }
  const auto byte = [p](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(p[i])}; };
  return byte(0) | byte(n / 2) << (8 * (n / 2)) | byte(n - 1) << (8 * (n - 1));
}

}  // namespace

SavRows::SavRows(std::vector<std::size_t> widths) : widths_(std::move(widths)) {
  // Every slot raw, and a block of commands for each eight and one more.
  std::size_t slots = 0;
  for (const std::size_t w : widths_) slots += w ? (w + 7) / 8 : 1;
  row_.resize(8 * (slots + slots / 8 + 1) + 8);
}

void SavRows::BeginRow() {
  end_ = 0;
  next_ = 0;
  OpenBlock();
}

void SavRows::Missing() {
  const std::size_t width = widths_[next_++];
  if (width == 0) {
    Command(kSystemMissing);
    return;
  }
  for (std::size_t at = 0; at < width; at += 8) Command(kBlanks);
}

bool SavRows::Text(std::string_view text) {
  const std::size_t width = widths_[next_];
  if (text.size() > kSegmentTaken) {
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
      text = text.substr(0, static_cast<const char*>(nul) - text.data());
  }
  if (text.size() > kSegmentTaken) {
    // Where its last segment ends in the storage.
    const std::size_t segments = (text.size() - 1) / kSegmentTaken;
    if (segments * kSegment + (text.size() - segments * kSegmentTaken) > width) return false;
    ++next_;
    LongText(text, width);
    return true;
  }
  // Eight bytes at a time, blanks after the text; a NUL ends it.
  constexpr std::uint64_t kBlanks8 = 0x2020202020202020ULL, kOnes = 0x0101010101010101ULL,
                          kHighs = 0x8080808080808080ULL;
  if (text.size() <= 8 && width > 0) {
    // A text of one slot (most are), the same bytes as below without the slots' array.
    std::uint64_t slot = text.empty() ? kBlanks8 : Load(text.data(), text.size());
    if (!text.empty() && text.size() < 8) slot |= kBlanks8 << (8 * text.size());
    std::size_t size = text.size();
    if (const std::uint64_t zero = (slot - kOnes) & ~slot & kHighs) {
      const int end = __builtin_ctzll(zero) / 8;
      const std::uint64_t kept = (1ULL << (8 * end)) - 1;
      slot = (slot & kept) | (kBlanks8 & ~kept);
      size = static_cast<std::size_t>(end);
    }
    if (size > width) return false;
    ++next_;
    if (slot == kBlanks8) {
      Command(kBlanks);
    } else {
      Raw(reinterpret_cast<const char*>(&slot));
      Command(kRaw);
    }
    for (std::size_t at = 8; at < width; at += 8) Command(kBlanks);
    return true;
  }
  std::uint64_t slots[kSegmentTaken / 8 + 1];
  std::size_t used = 0;  // the slots the text reaches
  for (std::size_t at = 0; at < text.size(); at += 8) {
    const std::size_t n = std::min<std::size_t>(8, text.size() - at);
    std::uint64_t slot = Load(text.data() + at, n);
    if (n < 8) slot |= kBlanks8 << (8 * n);
    if (const std::uint64_t zero = (slot - kOnes) & ~slot & kHighs) {
      // The text ends at its first NUL (a little-endian word's lowest byte comes first).
      const int end = __builtin_ctzll(zero) / 8;
      if (end > 0) slots[used++] = (slot & ((1ULL << (8 * end)) - 1)) | (kBlanks8 & ~((1ULL << (8 * end)) - 1));
      text = text.substr(0, at + static_cast<std::size_t>(end));
      break;
    }
    slots[used++] = slot;
  }
  if (text.size() > width) return false;
  ++next_;
  for (std::size_t k = 0; k < used; ++k) {
    if (slots[k] == kBlanks8) {
      Command(kBlanks);
    } else {
      Raw(reinterpret_cast<const char*>(&slots[k]));
      Command(kRaw);
    }
  }
  for (std::size_t at = 8 * used; at < width; at += 8) Command(kBlanks);
  return true;
}

void SavRows::LongText(std::string_view text, std::size_t width) {
  padded_.assign(width, ' ');
  for (std::size_t from = 0, at = 0; from < text.size(); from += kSegmentTaken, at += kSegment)
    std::memcpy(padded_.data() + at, text.data() + from, std::min(kSegmentTaken, text.size() - from));
  for (std::size_t at = 0; at < width; at += 8) {
    if (std::memcmp(padded_.data() + at, kEightBlanks, 8) == 0) {
      Command(kBlanks);
    } else {
      Raw(padded_.data() + at);
      Command(kRaw);
    }
  }
}

void SavRows::EndRow(bool last, std::string& out) {
  if (last) row_[block_ + commands_] = static_cast<char>(kEndOfFile);
  out.append(row_.data(), end_);
}

}  // namespace quillon::batch
