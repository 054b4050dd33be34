// A streaming CSV reader, lenient the way spreadsheets' exports need: a quote opens a quoted field
// only at the field's start (elsewhere it is a character like any other), "" inside quotes is one
// quote, text after a closing quote continues the field, blanks around an unquoted field and after
// a closing quote are dropped, CR, LF and CR LF all end a row, and blank lines are skipped. A
// quoted field may hold delimiters and line breaks.
#pragma once

#include <string>
#include <string_view>

namespace quillon::batch {

class CsvReader {
 public:
  // Blanks around fields are spaces and tabs, but no tab when the tab is the delimiter.
  explicit CsvReader(char delimiter) : delimiter_(delimiter), tab_is_blank_(delimiter != '\t') {
    stops_[static_cast<unsigned char>(delimiter)] = true;
    stops_[static_cast<unsigned char>('\r')] = true;
    stops_[static_cast<unsigned char>('\n')] = true;
  }

  // Calls sink.OnField(std::string_view) for each field and sink.OnRowEnd() after each row.
  template <typename Sink>
  void Feed(std::string_view text, Sink& sink);

  // The input ended: a row not yet ended is. False when it ended inside a quoted field.
  template <typename Sink>
  bool Finish(Sink& sink);

  char delimiter() const { return delimiter_; }

  // The length of the field being read, so far.
  std::size_t open_field_size() const { return field_.size(); }

 private:
  enum State { kRowStart, kFieldStart, kUnquoted, kQuoted, kQuoteInQuoted };

  bool IsBlank(char c) const { return c == ' ' || (c == '\t' && tab_is_blank_); }

  bool IsStop(char c) const { return stops_[static_cast<unsigned char>(c)]; }

  template <typename Sink>
  void EndField(Sink& sink) {
    if (state_ == kUnquoted) field_.resize(field_.size() - trailing_blanks_);
    sink.OnField(field_);
    field_.clear();
    trailing_blanks_ = 0;
  }

  char delimiter_;
  bool tab_is_blank_;
  bool stops_[256] = {};  // the delimiter, CR and LF
  State state_ = kRowStart;
  std::string field_;
  std::size_t trailing_blanks_ = 0;
};

template <typename Sink>
void CsvReader::Feed(std::string_view text, Sink& sink) {
  const char* p = text.data();
  const char* const end = p + text.size();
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
        if (IsBlank(c)) {
          ++p;
        } else if (c == '"') {
          state_ = kQuoted;
          ++p;
        } else if (c == delimiter_) {
          EndField(sink);
          ++p;
        } else if (c == '\r' || c == '\n') {
          EndField(sink);
          sink.OnRowEnd();
          state_ = kRowStart;
          ++p;
        } else {
          state_ = kUnquoted;
        }
        continue;
      case kUnquoted: {
        // The common case: a run of ordinary characters, taken at once.
        const char* run = p;
        while (p < end && !IsStop(*p)) ++p;
        if (p < end && field_.empty()) {
          // The whole field lies in this chunk: handed over in place, without a copy.
          const char* last = p;
          while (last > run && IsBlank(last[-1])) --last;
          sink.OnField(std::string_view(run, static_cast<std::size_t>(last - run)));
          trailing_blanks_ = 0;
          if (*p++ == delimiter_) {
            state_ = kFieldStart;
          } else {
            sink.OnRowEnd();
            state_ = kRowStart;
          }
          continue;
        }
        if (p > run) {
          field_.append(run, static_cast<std::size_t>(p - run));
          const char* back = p;
          std::size_t blanks = 0;
          while (back > run && IsBlank(back[-1])) --back, ++blanks;
          trailing_blanks_ = back == run ? trailing_blanks_ + blanks : blanks;
        }
        if (p == end) continue;
        const char stop = *p++;
        EndField(sink);
        if (stop == delimiter_) {
          state_ = kFieldStart;
        } else {
          sink.OnRowEnd();
          state_ = kRowStart;
        }
        continue;
      }
      case kQuoted: {
        const char* run = p;
        while (p < end && *p != '"') ++p;
        field_.append(run, static_cast<std::size_t>(p - run));
        if (p < end) {
          state_ = kQuoteInQuoted;
          ++p;
        }
        continue;
      }
      case kQuoteInQuoted:
        ++p;
        if (c == '"') {
          field_ += '"';
          state_ = kQuoted;
        } else if (c == delimiter_) {
          EndField(sink);
          state_ = kFieldStart;
        } else if (c == '\r' || c == '\n') {
          EndField(sink);
          sink.OnRowEnd();
          state_ = kRowStart;
        } else if (!IsBlank(c)) {
          // Text after a closing quote continues the field unquoted, as Python's csv and the
          // spreadsheets read it.
          field_ += c;
          trailing_blanks_ = 0;
          state_ = kUnquoted;
        }
        continue;
    }
  }
}

template <typename Sink>
bool CsvReader::Finish(Sink& sink) {
  switch (state_) {
    case kRowStart:
      return true;
    case kQuoted:
      return false;
    default:
      EndField(sink);
      sink.OnRowEnd();
      state_ = kRowStart;
      return true;
  }
}

}  // namespace quillon::batch
