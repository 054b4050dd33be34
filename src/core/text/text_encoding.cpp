/*
 * Converts input arriving in chunks to UTF-8, and checks or repairs finished text. The transcoder
 * holds back the first bytes until a byte order mark can be told, then decodes each chunk,
 * carrying a split UTF-16 unit or surrogate pair over to the next. Feed chunks in order and call
 * Finish once at the end, or a held remainder is lost. Undecodable input becomes a byte that the
 * validity check rejects and the repair replaces.
 */
#include "text/text_encoding.h"

#include <cstdint>
#include <cstring>

namespace quillon {
namespace {

// 0xFF occurs nowhere in valid UTF-8, so the mark cannot be confused with decoded text.
constexpr char kUndecodable = '\xFF';

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Windows-1252's bytes 0x80 to 0x9F; 0 where the code page defines none.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Length of the valid UTF-8 sequence at text[i], or 0.
std::size_t ValidSequenceAt(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b = byte(i);
  if (b < 0x80) return 1;
  std::size_t length;
  // The smallest code point that needs this length. It rejects overlong forms: C0 80 decodes to 0,
  // below 0x80.
  char32_t min;
  if ((b & 0xE0) == 0xC0) {
    length = 2, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    length = 3, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four.
  char32_t c = b & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(i + k) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

const char* EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8: return "UTF-8";
    case Encoding::kUtf16: return "UTF-16";
    case Encoding::kCp1252: return "cp1252";
    case Encoding::kLatin1: return "latin1";
  }
  return "";
}

Utf8Transcoder::Utf8Transcoder(const Encoding* declared) {
  if (declared) {
    declared_ = true;
    encoding_ = *declared;
  }
}

void Utf8Transcoder::Feed(std::string_view bytes, std::string& out) {
  if (!started_) {
    // Wait for enough bytes to tell a byte order mark.
    pending_.append(bytes);
    // An empty chunk means the end of input, which is how Finish releases a text shorter than
    // three bytes.
    if (pending_.size() < 3 && !bytes.empty()) return;
    started_ = true;
    std::string head;
    // pending_ must be empty from here on, since FeedUtf16 takes its content for half a unit. The
    // local head keeps the bytes alive for the nested Feed.
    head.swap(pending_);
    std::string_view rest(head);
    // A mark is dropped only if it agrees with the declared encoding; otherwise its bytes are
    // decoded as text. With nothing declared, a UTF-16 mark also selects the encoding.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF" && (!declared_ || encoding_ == Encoding::kUtf8)) {
      rest.remove_prefix(3);
    } else if ((rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF") &&
               (!declared_ || encoding_ == Encoding::kUtf16)) {
      encoding_ = Encoding::kUtf16;
      big_endian_ = rest[0] == '\xFE';
      rest.remove_prefix(2);
    }
    return Feed(rest, out);
  }
  switch (encoding_) {
    case Encoding::kUtf8:
      // Copied unchecked, so malformed UTF-8 reaches the output as it came.
      out.append(bytes);
      break;
    case Encoding::kUtf16:
      FeedUtf16(bytes, out);
      break;
    case Encoding::kCp1252:
    case Encoding::kLatin1:
      for (const char ch : bytes) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
          out += ch;
        } else if (encoding_ == Encoding::kCp1252 && b < 0xA0) {
          const char16_t c = kCp1252High[b - 0x80];
          if (c == 0)
            out += kUndecodable;
          else
            AppendUtf8(c, out);
        } else {
          // From 0xA0 up both code pages match Unicode, as Latin-1 does from 0x80, so the byte is
          // the code point: 0xE9 becomes C3 A9.
          AppendUtf8(b, out);
        }
      }
      break;
  }
}

void Utf8Transcoder::FeedUtf16(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  auto unit_at = [&](const char* p) {
    const auto lo = static_cast<unsigned char>(p[big_endian_ ? 1 : 0]);
    const auto hi = static_cast<unsigned char>(p[big_endian_ ? 0 : 1]);
    return static_cast<char16_t>(hi << 8 | lo);
  };
  auto take = [&](char16_t u) {
    if (high_surrogate_) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        AppendUtf8(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (u - 0xDC00), out);
        high_surrogate_ = 0;
        return;
      }
      // The earlier high surrogate has no partner and gets one mark; the current unit is then
      // judged on its own below.
      out += kUndecodable;
      high_surrogate_ = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF)
      high_surrogate_ = u;
    else if (u >= 0xDC00 && u <= 0xDFFF)
      out += kUndecodable;
    else
      AppendUtf8(u, out);
  };
  // An odd byte left by the last chunk is completed with this chunk's first byte, so the loop
  // starts at 1.
  if (!pending_.empty() && !bytes.empty()) {
    pending_ += bytes[0];
    take(unit_at(pending_.data()));
    pending_.clear();
    i = 1;
  }
  for (; i + 1 < bytes.size(); i += 2) take(unit_at(bytes.data() + i));
  if (i < bytes.size()) pending_.assign(1, bytes[i]);
}

void Utf8Transcoder::Finish(std::string& out) {
  if (!started_) Feed({}, out);
  // A leftover byte and a waiting surrogate together still give a single mark.
  if (encoding_ == Encoding::kUtf16 && (!pending_.empty() || high_surrogate_)) out += kUndecodable;
  pending_.clear();
  high_surrogate_ = 0;
}

bool IsAscii(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t any = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    // memcpy allows a read from any address, aligned or not.
    std::memcpy(&word, text.data() + i, 8);
    any |= word;
  }
  for (; i < text.size(); ++i) any |= static_cast<unsigned char>(text[i]);
  // The mask tests the top bit of all eight bytes, so byte order does not matter; tail bytes were
  // merged into the lowest one.
  return (any & 0x8080808080808080ull) == 0;
}

bool IsValidUtf8(std::string_view text) {
  // ASCII, the common case, eight bytes at a time.
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    // i still points at the start of this block, so the loop below goes through its eight bytes
    // singly.
    if (word & 0x8080808080808080ull) break;
  }
  for (; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = ValidSequenceAt(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string SanitizedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = ValidSequenceAt(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Advancing by one byte gives each bad byte its own U+FFFD: a cut-off E2 82 yields two.
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

}  // namespace quillon
