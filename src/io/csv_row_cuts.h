// Where a CSV text may be cut between rows, found without reading its fields: the reader's own
// rules of quotes (one opens a quoted field only at the field's start, after blanks; "" inside
// is one quote; text after a closing quote goes on unquoted) and of row ends (CR, LF and CR LF end
// a row outside quotes; blank lines are no rows). Each piece cut here reads as the same rows with
// a reader of its own as it does within the whole text, which lets pieces be read side by side.
#pragma once

#include <cstddef>
#include <cstring>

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
      const char c = *p;
      switch (state_) {
        case kRowStart:
          if (c == '\r' || c == '\n') {
            ++p;
            continue;
          }
          state_ = kFieldStart;
          [[fallthrough]];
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
