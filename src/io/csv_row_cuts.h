// Where a CSV text may be cut between rows, found without reading its fields: the reader's own
// rules of quotes (one opens a quoted field only at the field's start, after blanks; "" inside
// is one quote; text after a closing quote goes on unquoted) and of row ends (CR, LF and CR LF end
// a row outside quotes; blank lines are no rows). Each piece cut here reads as the same rows with
// a reader of its own as it does within the whole text, which lets pieces be read side by side.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillon::batch {

class CsvRowCuts {
 public:
  explicit CsvRowCuts(char delimiter) : delimiter_(delimiter), tab_is_blank_(delimiter != '\t') {
    stops_[static_cast<unsigned char>(delimiter)] = true;
    stops_[static_cast<unsigned char>('\r')] = true;
    stops_[static_cast<unsigned char>('\n')] = true;
  }

  // Reads on from `p` (where the last call stopped) towards `end`. True with `p` just past the
  // first row end at or after `want`; false with `p` at `end`. Every row ended on the way is
  // counted in `rows`.
  bool Scan(const char*& p, const char* end, const char* want, long& rows) {
    while (p < end) {
      if (state_ == kRowStart) {
        while (p < end && (*p == '\r' || *p == '\n')) ++p;  // blank lines
        if (p == end) return false;
        // Most lines hold no quote: such a line ends at its first CR or LF, whatever its fields.
        const char* const stop = FindQuoteOrLineEnd(p, end);
        if (stop < end && *stop != '"') {
          p = stop + 1;
          if (RowEnd(p, want, rows)) return true;
          continue;
        }
        state_ = kFieldStart;  // a line with a quote, or one the text ends inside: read it closely
      }
      const char c = *p;
      switch (state_) {
        case kRowStart:
        case kFieldStart:
          ++p;
          if (c == '"') {
            state_ = kQuoted;
          } else if (c == '\r' || c == '\n') {
            if (RowEnd(p, want, rows)) return true;
          } else if (c != delimiter_ && !IsBlank(c)) {
            state_ = kUnquoted;
          }
          continue;
        case kUnquoted:
          while (p < end && !stops_[static_cast<unsigned char>(*p)]) ++p;
          if (p == end) return false;
          if (*p++ == delimiter_) {
            state_ = kFieldStart;
          } else if (RowEnd(p, want, rows)) {
            return true;
          }
          continue;
        case kQuoted: {
          const void* quote = std::memchr(p, '"', static_cast<std::size_t>(end - p));
          if (!quote) {
            p = end;
            return false;
          }
          p = static_cast<const char*>(quote) + 1;
          state_ = kQuoteInQuoted;
          continue;
        }
        case kQuoteInQuoted:
          ++p;
          if (c == '"') {
            state_ = kQuoted;
          } else if (c == delimiter_) {
            state_ = kFieldStart;
          } else if (c == '\r' || c == '\n') {
            if (RowEnd(p, want, rows)) return true;
          } else if (!IsBlank(c)) {
            state_ = kUnquoted;
          }
          continue;
      }
    }
    return false;
  }

  // Whether the text read so far ends between rows (not inside a row or a quoted field).
  bool between_rows() const { return state_ == kRowStart; }

 private:
  enum State { kRowStart, kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };

  bool IsBlank(char c) const { return c == ' ' || (c == '\t' && tab_is_blank_); }

  // The first quote, CR or LF from `p` on, or `end`: sixteen bytes at a time where the processor
  // compares them so.
  static const char* FindQuoteOrLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), quote = _mm_set1_epi8('"');
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const int found = _mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, quote)));
      if (found) return p + __builtin_ctz(static_cast<unsigned>(found));
    }
#endif
    while (p < end && *p != '\n' && *p != '\r' && *p != '"') ++p;
    return p;
  }

  // A row ended just before `p`.
  bool RowEnd(const char* p, const char* want, long& rows) {
    ++rows;
    state_ = kRowStart;
    return p > want;
  }

  char delimiter_;
  bool tab_is_blank_;
  bool stops_[256] = {};
  State state_ = kRowStart;
};

}  // namespace quillon::batch
