/*
 * Reads cases out of a .sav file in two stages. The dictionary is first walked record by record
 * with pread, and anything outside the narrow accepted form gives no layout at all; a successful
 * walk yields each variable's slot count and kind and the offset where the data begins. The case
 * reader then pulls 8-byte units through one sliding buffer, expands the compression commands if
 * there are any, and assembles a case slot by slot. Its position moves forward only when a whole
 * case has been taken, so an uncertain case leaves it at the end of the one before. The layout is
 * held by reference and must outlive the reader.
 */
#include "io/sav_cases.h"

#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cstring>
#include <vector>

namespace quillon::batch {
namespace {

constexpr std::size_t kHeaderBytes = 176;
constexpr std::size_t kBufferBytes = 64 * 1024;

// Copied with memcpy because the offset in a byte buffer need not be aligned for an int32. The
// bytes are taken in the host's order.
std::int32_t Int32At(const unsigned char* p) {
  std::int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::uint64_t BitsOf(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}

// SPSS's system-missing value, and its HIGHEST and LOWEST, which ReadStat reads as system missing
// too (as it does every NaN).
const std::uint64_t kSystemMissingBits = BitsOf(-DBL_MAX);
const std::uint64_t kHighestBits = BitsOf(DBL_MAX);
// One step nearer zero than -DBL_MAX, whose last hex digit is f rather than e. That is why these
// values are compared as bits: the two differ only in the last place.
constexpr std::uint64_t kLowestBits = 0xffeffffffffffffeull;

bool ReadAsSystemMissing(double d) {
  const std::uint64_t bits = BitsOf(d);
  return bits == kSystemMissingBits || bits == kHighestBits || bits == kLowestBits || d != d;
}

// The dictionary's bytes in order, from just after the header.
class DictionaryBytes {
 public:
  explicit DictionaryBytes(int fd) : fd_(fd), buffer_(64 * 1024) {}
  // Fills `into` across as many refills as it takes. On false, part of the bytes may already be
  // consumed, so the walk cannot go on from there.
  bool Read(void* into, std::size_t n) {
    auto* out = static_cast<unsigned char*>(into);
    while (n > 0) {
      if (at_ == end_ && !Refill()) return false;
      const std::size_t take = std::min(n, end_ - at_);
      std::memcpy(out, buffer_.data() + at_, take);
      out += take;
      at_ += take;
      n -= take;
    }
    return true;
  }
  bool Int(std::int32_t& v) { return Read(&v, sizeof v); }
  // Reads through the skipped bytes instead of jumping over them, so a length that runs past the
  // file's end fails here.
  bool Skip(std::uint64_t n) {
    while (n > 0) {
      if (at_ == end_ && !Refill()) return false;
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - at_));
      at_ += take;
      n -= take;
    }
    return true;
  }
  // file_at_ is the offset just after the buffered bytes, so the unread ones are taken off. After
  // a first refill of 65536 bytes from offset 176, file_at_ is 65712; with 65000 unread the
  // position is 712.
  std::uint64_t position() const { return file_at_ - (end_ - at_); }

 private:
  // Overwrites the whole buffer, so it may be called only once at_ has reached end_. An error and
  // the file's end both give false.
  bool Refill() {
    ssize_t got;
    do got = ::pread(fd_, buffer_.data(), buffer_.size(), static_cast<off_t>(file_at_));
    while (got < 0 && errno == EINTR);
    if (got <= 0) return false;
    at_ = 0;
    end_ = static_cast<std::size_t>(got);
    file_at_ += static_cast<std::uint64_t>(got);
    return true;
  }
  int fd_;
  std::vector<unsigned char> buffer_;
  std::size_t at_ = 0, end_ = 0;
  std::uint64_t file_at_ = kHeaderBytes;
};

}  // namespace

std::optional<SavCasesLayout> FindSavCases(int fd) {
  unsigned char header[kHeaderBytes];
  if (::pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return std::nullopt;
  if (std::memcmp(header, "$FL2", 4) != 0) return std::nullopt;
  const std::int32_t layout_code = Int32At(header + 64);
  if (layout_code != 2 && layout_code != 3) return std::nullopt;  // a big-endian file
  const std::int32_t case_size = Int32At(header + 68);
  const std::int32_t compression = Int32At(header + 72);
  if (compression != 0 && compression != 1) return std::nullopt;
  double bias;
  std::memcpy(&bias, header + 84, sizeof bias);
  // The bias has to be 100 because SavCases::Read subtracts that constant from number codes and
  // never sees the header's value.
  if (compression == 1 && bias != 100.0) return std::nullopt;

  SavCasesLayout layout;
  layout.compressed = compression == 1;
  DictionaryBytes in(fd);
  std::int32_t continuations = 0;  // slots the last text still has to declare
  // The sizes of any one record are bounded so that a damaged count cannot make the walk long.
  constexpr std::int32_t kMostItems = 1 << 24;
  for (;;) {
    std::int32_t type;
    if (!in.Int(type)) return std::nullopt;
    // A text wider than 8 bytes is followed by one width -1 record for each further slot. Another
    // record type before they have all come means a damaged dictionary.
    if (type != 2 && continuations > 0) return std::nullopt;
    switch (type) {
      case 2: {
        std::int32_t fields[5];  // type, has a label, missing values, print and write formats
        char name[8];
        if (!in.Read(fields, sizeof fields) || !in.Read(name, sizeof name)) return std::nullopt;
        const std::int32_t width = fields[0], has_label = fields[1], missing = fields[2];
        if (has_label != 0 && has_label != 1) return std::nullopt;
        if (has_label == 1) {
          std::int32_t length;
          // The label is padded to a multiple of 4 bytes: a length of 5 skips 8.
          if (!in.Int(length) || length < 0 || length > kMostItems || !in.Skip((length + 3u) / 4u * 4u))
            return std::nullopt;
        }
        if (!(missing >= -3 && missing <= 3 && missing != -1)) return std::nullopt;
        // The sign only marks the kind of missing values; the magnitude is how many 8-byte values
        // follow, so -3 skips 24 bytes.
        if (!in.Skip(8u * static_cast<std::uint32_t>(missing < 0 ? -missing : missing))) return std::nullopt;
        if (width == -1) {
          if (continuations == 0) return std::nullopt;
          --continuations;
          continue;
        }
        if (continuations > 0 || width < 0 || width > 255) return std::nullopt;
        // Rounded up to whole 8-byte slots: a width of 20 takes 3 slots and leaves 2 continuations
        // to come, and the widest, 255, takes 32.
        const std::uint32_t slots = width == 0 ? 1 : (static_cast<std::uint32_t>(width) + 7) / 8;
        layout.slots.push_back(slots);
        layout.text.push_back(width > 0);
        layout.case_slots += slots;
        continuations = static_cast<std::int32_t>(slots) - 1;
        break;
      }
      case 3: {
        std::int32_t count;
        if (!in.Int(count) || count < 0 || count > kMostItems) return std::nullopt;
        for (std::int32_t l = 0; l < count; ++l) {
          unsigned char value_and_length[9];
          if (!in.Read(value_and_length, sizeof value_and_length)) return std::nullopt;
          // A label of 5 bytes skips (5 + 1 + 7) / 8 * 8 - 1 = 7, which with the length byte makes
          // 8; an empty label also skips 7.
          const std::uint32_t length = value_and_length[8];
          // The label, padded so that it and its length byte fill whole 8-byte units.
          if (!in.Skip((length + 1 + 7) / 8 * 8 - 1)) return std::nullopt;
        }
        // The value labels must be followed at once by the record listing the variables they
        // belong to, 4 bytes each.
        std::int32_t next, variables;
        if (!in.Int(next) || next != 4 || !in.Int(variables) || variables < 0 || variables > kMostItems ||
            !in.Skip(4u * static_cast<std::uint32_t>(variables)))
          return std::nullopt;
        break;
      }
      case 6: {
        std::int32_t lines;
        if (!in.Int(lines) || lines < 0 || lines > kMostItems || !in.Skip(80u * static_cast<std::uint64_t>(lines)))
          return std::nullopt;
        break;
      }
      case 7: {
        std::int32_t subtype, size, count;
        if (!in.Int(subtype) || !in.Int(size) || !in.Int(count) || size < 0 || count < 0) return std::nullopt;
        // Both factors are widened first, since the product of two 31-bit counts would overflow 32
        // bits.
        const std::uint64_t bytes = static_cast<std::uint64_t>(size) * static_cast<std::uint64_t>(count);
        if (subtype == 14) return std::nullopt;  // very long texts, in segments
        if (subtype == 4) {
          // The machine's floating point: its system-missing value, highest and lowest.
          if (size != 8 || count != 3) return std::nullopt;
          double values[3];
          if (!in.Read(values, sizeof values) || BitsOf(values[0]) != kSystemMissingBits ||
              BitsOf(values[1]) != kHighestBits || BitsOf(values[2]) != kLowestBits)
            return std::nullopt;
          break;
        }
        if (bytes > (std::uint64_t{1} << 32) || !in.Skip(bytes)) return std::nullopt;
        break;
      }
      case 999: {
        std::int32_t filler;
        if (!in.Int(filler)) return std::nullopt;
        // A case size of -1 is accepted as undeclared; any other must equal the slots counted from
        // the variable records.
        if (case_size != -1 && case_size != static_cast<std::int32_t>(layout.case_slots)) return std::nullopt;
        if (layout.slots.empty()) return std::nullopt;
        // Taken after the filler has been read, so it is the offset of the first data byte.
        layout.data_at = in.position();
        return layout;
      }
      default: return std::nullopt;
    }
  }
}

// ReadStat (1.1.8) reads compressed data in blocks of 64 KiB from its start, and ends it silently
// before a last block whose length is no multiple of 8: the cases in that block are never read.
constexpr std::uint64_t kReadStatDataBlock = 65536;

std::uint64_t DataEnd(const SavCasesLayout& layout, std::uint64_t file_size) {
  if (file_size < layout.data_at) return layout.data_at;
  const std::uint64_t length = file_size - layout.data_at;
  // Compressed data of 150004 bytes is no multiple of 8, so it ends after 150004 / 65536 = 2
  // blocks, at 131072. With under one block of such data, nothing is read.
  if (!layout.compressed || length % 8 == 0) return file_size;
  return layout.data_at + length / kReadStatDataBlock * kReadStatDataBlock;
}

SavCases::SavCases(int fd, const SavCasesLayout& layout, const std::string& code_page, std::uint64_t file_size)
    : fd_(fd), layout_(layout), utf8_(code_page.empty()), buffer_(kBufferBytes), buffer_pos_(layout.data_at),
      case_end_(layout.data_at), data_end_(DataEnd(layout, file_size)) {
  if (utf8_) return;
  // As ReadStat converts them: one converter for every text, from the code page to UTF-8.
  const iconv_t converter = iconv_open("UTF-8", code_page.c_str());
  // iconv_open reports failure as -1, not null. converter_ then stays null and ready() is false;
  // Read must not be called in that state, as it hands converter_ to iconv.
  if (converter != reinterpret_cast<iconv_t>(-1)) converter_ = converter;
  std::size_t text_slots = 0;
  for (std::size_t v = 0; v < layout.slots.size(); ++v)
    if (layout.text[v]) text_slots += layout.slots[v];
  // Sized once for every text slot of a case, so the buffer never moves while a case's string
  // views point into it.
  converted_.resize(3 * 8 * text_slots);
}

// Closes the converter only; the descriptor stays the caller's to close.
SavCases::~SavCases() {
  if (converter_) iconv_close(static_cast<iconv_t>(converter_));
}

bool SavCases::ready() const { return utf8_ || converter_; }

// Makes at least `need` unread bytes available; `need` must not exceed the buffer's size. Unread
// bytes are moved to the front, so pointers got from Take8 earlier no longer hold. On failure the
// leftover bytes stay between at_ and end_, which lets Read tell a clean end from a unit cut
// short.
bool SavCases::Fill(std::size_t need) {
  if (end_ - at_ >= need) return true;
  if (eof_) return false;
  std::memmove(buffer_.data(), buffer_.data() + at_, end_ - at_);
  buffer_pos_ += at_;
  end_ -= at_;
  at_ = 0;
  while (end_ < need) {
    // Reading stops at data_end_ even where the file goes on. With nothing left, room is 0, got
    // stays 0 and the end is recorded.
    const std::uint64_t left = data_end_ > buffer_pos_ + end_ ? data_end_ - (buffer_pos_ + end_) : 0;
    const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(buffer_.size() - end_, left));
    ssize_t got = 0;
    while (room > 0 && (got = ::pread(fd_, buffer_.data() + end_, room, static_cast<off_t>(buffer_pos_ + end_))) < 0 &&
           errno == EINTR) {
    }
    if (got <= 0) {
      eof_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
  }
  return true;
}

// The pointer is into buffer_ and holds only until the next call, so callers copy the bytes at
// once.
const unsigned char* SavCases::Take8() {
  if (end_ - at_ < 8 && !Fill(8)) return nullptr;
  const unsigned char* p = buffer_.data() + at_;
  at_ += 8;
  return p;
}

// Commands come in blocks of 8, and a case may end partway through one; the rest stay in codes_
// for the next case. Zero codes are padding and are passed over.
int SavCases::NextCode() {
  for (;;) {
    if (code_at_ == 8) {
      const unsigned char* p = Take8();
      if (!p) return -1;
      std::memcpy(codes_, p, 8);
      code_at_ = 0;
    }
    const int code = codes_[code_at_++];
    if (code != 0) return code;
  }
}

// The texts in `values` are views into this object's buffers and last until the next call. After
// kUnsure the buffer and command positions already stand inside the refused case, and `values` may
// be partly overwritten, so reading cannot resume here with another call.
SavCases::Next SavCases::Read(std::vector<SavValue>& values, bool end_between_cases) {
  const std::size_t count = layout_.slots.size();
  values.resize(count);
  texts_.resize(layout_.case_slots * 8);
  std::size_t text_at = 0, converted_at = 0;
  for (std::size_t v = 0; v < count; ++v) {
    SavValue& value = values[v];
    const std::uint32_t slots = layout_.slots[v];
    for (std::uint32_t s = 0; s < slots; ++s) {
      const bool first = v == 0 && s == 0;
      const unsigned char* raw = nullptr;
      // 253 means that the slot's 8 bytes stand in the data as they are. Uncompressed slots keep
      // this value and so share the path below.
      int code = 253;
      if (layout_.compressed) {
        code = NextCode();
        if (code < 0) return first && end_between_cases && end_ == at_ ? Next::kEnd : Next::kUnsure;
        // The end code is a clean end only before a case's first slot; later it would cut the case
        // short.
        if (code == 252) return first ? Next::kEnd : Next::kUnsure;
      }
      if (code == 253) {
        raw = Take8();
        if (!raw)
          return first && !layout_.compressed && end_between_cases && end_ == at_ ? Next::kEnd : Next::kUnsure;
      }
      value.is_text = layout_.text[v];
      if (!layout_.text[v]) {
        if (raw) {
          std::memcpy(&value.number, raw, 8);
          value.system = ReadAsSystemMissing(value.number);
        } else if (code == 255) {
          value.system = true;
          value.number = -DBL_MAX;
        } else if (code <= 251) {
          value.system = false;
          // Codes 1 to 251 stand for the whole numbers -99 to 151: 105 gives 5.
          value.number = code - 100.0;
        } else {
          return Next::kUnsure;
        }
        continue;
      }
      char* into = texts_.data() + text_at + 8 * s;
      if (raw)
        std::memcpy(into, raw, 8);
      else if (code == 254)
        std::memset(into, ' ', 8);
      else
        return Next::kUnsure;
    }
    if (!layout_.text[v]) continue;
    // As ReadStat hands texts on. A UTF-8 file's: every NUL left out, then the blanks SPSS pads
    // with. Another's, which it converts: the blanks gone, then up to the first NUL.
    char* const begin = texts_.data() + text_at;
    text_at += 8 * slots;
    char* end = begin + 8 * slots;
    // The order matters. For the eight bytes "ab", blank, NUL, four blanks, a UTF-8 file drops the
    // NUL, then all the blanks, giving "ab". A code page file loses the last four blanks, then is
    // cut at the NUL, and keeps "ab" with one blank.
    if (utf8_ && std::memchr(begin, '\0', 8 * slots)) end = std::remove(begin, end, '\0');
    while (end > begin && end[-1] == ' ') --end;
    std::string_view text(begin, static_cast<std::size_t>(end - begin));
    if (utf8_) {
      if (!IsStrictUtf8(text)) return Next::kUnsure;
    } else {
      // A text with no byte of 0x80 or above skips iconv and stays in texts_.
      if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        // Converted whole (a byte the code page lacks fails it, and ReadStat with it).
        char* in = const_cast<char*>(text.data());
        char* out = converted_.data() + converted_at;
        std::size_t in_left = text.size(), out_left = 3 * text.size();
        if (iconv(static_cast<iconv_t>(converter_), &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
            in_left != 0)
          return Next::kUnsure;
        text = std::string_view(converted_.data() + converted_at, 3 * text.size() - out_left);
        // Moves on by the text's full room, not by the bytes written, so it stays within what the
        // constructor reserved: a text of 3 slots takes 72 bytes.
        converted_at += 3 * 8 * slots;
      }
      text = text.substr(0, text.find('\0'));
    }
    value.system = false;
    value.text = text;
  }
  // Reached only with every value taken. In compressed data this may lie beyond commands still
  // waiting in codes_, so it is not always where the next case's own bytes begin.
  case_end_ = buffer_pos_ + at_;
  return Next::kCase;
}

bool IsStrictUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Eight ASCII bytes at a time, the common case.
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, 8);
      // The mask picks out the top bit of each byte, so zero means that all eight are ASCII,
      // whatever the byte order.
      if ((word & 0x8080808080808080ull) == 0) {
        i += 8;
        continue;
      }
    }
    const unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
    // The lead byte fixes the length and narrows the second byte. C0 and C1 match nothing, E0 and
    // F0 raise the lower bound against overlong forms, ED stops at 9F so that ED A0 80 (U+D800)
    // fails, and F4 stops at 8F to stay within U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;
    else if (c == 0xED) len = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c == 0xF4) len = 4, hi = 0x8F;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else return false;
    // Checked before any following byte is read, so a sequence cut short at the end never reads
    // past it.
    if (i + len > n) return false;
    if (s[i + 1] < lo || s[i + 1] > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
    i += len;
  }
  return true;
}

}  // namespace quillon::batch
