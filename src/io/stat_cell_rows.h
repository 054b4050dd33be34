// A statistics file's cases as bytes, for the workers that score them: the reading thread puts
// each case's cells in, a worker takes them out again as cells whose texts point into the bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/sav_cases.h"
#include "io/stat_file_reader.h"
#include "io/stat_time.h"
#include "text/number_format.h"

namespace quillon::batch {

// Bytes appended in place and never zeroed first: the cases staged for the workers, a few
// hundred bytes a case on the reading thread.
class StagedBytes {
 public:
  char* Extend(std::size_t n) {
    if (size_ + n > buffer_.size()) buffer_.resize(std::max(2 * buffer_.size(), size_ + n));
    char* at = buffer_.data() + size_;
    size_ += n;
    return at;
  }
  std::string_view view() const { return {buffer_.data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

 private:
  std::vector<char> buffer_;
  std::size_t size_ = 0;
};

class StatCellRows {
 public:
  // An SPSS file's case as the values read, whose cells the worker makes (StatCellMaker): a number
  // in 9 bytes (its kind and its eight), a text in 5 and its bytes.
  static void PutValues(StagedBytes& bytes, const SavValue* values, std::size_t count) {
    std::size_t size = sizeof(std::uint32_t);
    for (std::size_t i = 0; i < count; ++i) size += 1 + (values[i].is_text ? 4 + values[i].text.size() : 8);
    char* p = bytes.Extend(size);
    p = PutValue(p, static_cast<std::uint32_t>(count) | kValues);
    for (std::size_t i = 0; i < count; ++i) {
      const SavValue& v = values[i];
      *p++ = static_cast<char>(v.is_text ? 2 : v.system ? 1 : 0);
      p = v.is_text ? PutText(p, v.text) : PutValue(p, v.number);
    }
  }

  static void Put(StagedBytes& bytes, const StatCell* cells, std::size_t count) {
    // Sized once and written in place: this runs on the reading thread for every cell.
    std::size_t size = sizeof(std::uint32_t);
    for (std::size_t i = 0; i < count; ++i) {
      const StatCell& c = cells[i];
      size += kFixed + c.display.size() + Extra(c.value.text, c.display) + Extra(c.value.label, c.display) +
              Extra(c.stored_text, c.display);
    }
    char* p = bytes.Extend(size);
    p = PutValue(p, static_cast<std::uint32_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
      const StatCell& c = cells[i];
      *p++ = static_cast<char>((c.display_is_number ? 1 : 0) | (c.value.labelled ? 2 : 0) |
                               (c.display_to_make ? 4 : 0) | (static_cast<int>(c.value.kind) << 3));
      *p++ = c.stored_tag;
      *p++ = static_cast<char>(c.display_clock);
      p = PutValue(p, c.value.number);
      p = PutValue(p, c.stored_number);
      p = PutText(p, c.display);
      p = PutText(p, c.value.text, c.display);
      p = PutText(p, c.value.label, c.display);
      p = PutText(p, c.stored_text, c.display);
    }
  }

  // The next case's cells from `at` on, into `cells`; false at the end of the bytes. The numbers'
  // texts the reading thread left to be made are made into `texts`, a text a cell.
  // A case of values is made into cells by `maker`, with `values` for scratch. Where `wanted` is
  // given, only the plain numbers of the variables it marks get their texts (TableScorer's
  // NumberTextsWanted); the others are shown by none.
  // Whether the case from `at` on is staged as its values (PutValues), not as cells.
  static bool HoldsValues(std::string_view bytes, std::size_t at) {
    return at + sizeof(std::uint32_t) <= bytes.size() && (GetValue<std::uint32_t>(bytes, at) & kValues);
  }

  static bool Get(std::string_view bytes, std::size_t& at, std::vector<StatCell>& cells,
                  std::vector<std::string>& texts, const StatCellMaker* maker, std::vector<SavValue>& values,
                  const std::vector<unsigned char>* wanted = nullptr) {
    if (at >= bytes.size()) return false;
    auto count = GetValue<std::uint32_t>(bytes, at);
    const bool made_here = count & kValues;
    count &= ~kValues;
    cells.resize(count);
    if (texts.size() < count) texts.resize(count);
    if (made_here) {
      values.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        SavValue& v = values[i];
        const char kind = bytes[at++];
        v.is_text = kind == 2;
        v.system = kind == 1;
        if (v.is_text)
          v.text = GetText(bytes, at);
        else
          v.number = GetValue<double>(bytes, at);
      }
      maker->Make(values.data(), count, cells.data(), texts.data());
      for (std::size_t i = 0; i < count; ++i)
        if (cells[i].display_to_make) MakeNumberText(cells[i], texts[i], Wanted(wanted, i));
      return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
      StatCell& c = cells[i];
      const auto flags = static_cast<unsigned char>(bytes[at++]);
      c.stored_tag = bytes[at++];
      c.display_clock = static_cast<StatClock>(static_cast<unsigned char>(bytes[at++]));
      c.display_is_number = flags & 1;
      c.value.labelled = flags & 2;
      c.display_to_make = false;
      c.value.kind = static_cast<CaseValue::Kind>(flags >> 3);
      c.value.number = GetValue<double>(bytes, at);
      c.stored_number = GetValue<double>(bytes, at);
      c.display = GetText(bytes, at);
      if (flags & 4) MakeNumberText(c, texts[i], Wanted(wanted, i));
      c.value.text = GetText(bytes, at, c.display);
      c.value.label = GetText(bytes, at, c.display);
      c.stored_text = GetText(bytes, at, c.display);
    }
    return true;
  }

 private:
  // A date or time as such; else every digit the file holds survives into CSV and JSON.
  static void MakeNumberText(StatCell& c, std::string& text, bool wanted) {
    if (!wanted) {
      c.display = {};
      c.display_is_number = c.display_clock == StatClock::kNone;
      c.display_to_make = false;
      return;
    }
    text.clear();
    if (c.display_clock != StatClock::kNone) IsoTextInto(c.stored_number, c.display_clock, text);
    c.display_is_number = text.empty();
    if (text.empty()) text = ShortestRoundTrip(c.stored_number);
    c.display = text;
    c.display_to_make = false;
  }

  static bool Wanted(const std::vector<unsigned char>* wanted, std::size_t i) {
    return wanted == nullptr || i >= wanted->size() || (*wanted)[i];
  }

  static constexpr std::uint32_t kValues = 0x80000000u;  // the case's count: values, not cells

  // A cell's bytes beside its texts: flags, tag, clock, two numbers and four lengths.
  static constexpr std::size_t kFixed = 3 + 2 * sizeof(double) + 4 * sizeof(std::uint32_t);

  template <typename T>
  static char* PutValue(char* p, T value) {
    std::memcpy(p, &value, sizeof value);
    return p + sizeof value;
  }
  static char* PutText(char* p, std::string_view text) {
    p = PutValue(p, static_cast<std::uint32_t>(text.size()));
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
  }
  // A cell's other texts are most often its display's very bytes (a text without a label is
  // shown, read and stored as itself): those are put once.
  static constexpr std::uint32_t kTheDisplay = 0xffffffff;
  static bool IsTheDisplay(std::string_view text, std::string_view display) {
    return !text.empty() && text.data() == display.data() && text.size() == display.size();
  }
  static std::size_t Extra(std::string_view text, std::string_view display) {
    return IsTheDisplay(text, display) ? 0 : text.size();
  }
  static char* PutText(char* p, std::string_view text, std::string_view display) {
    if (IsTheDisplay(text, display)) return PutValue(p, kTheDisplay);
    return PutText(p, text);
  }
  template <typename T>
  static T GetValue(std::string_view bytes, std::size_t& at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    at += sizeof value;
    return value;
  }
  static std::string_view GetText(std::string_view bytes, std::size_t& at, std::string_view display) {
    std::uint32_t size;
    std::memcpy(&size, bytes.data() + at, sizeof size);
    if (size != kTheDisplay) return GetText(bytes, at);
    at += sizeof size;
    return display;
  }
  static std::string_view GetText(std::string_view bytes, std::size_t& at) {
    const auto size = GetValue<std::uint32_t>(bytes, at);
    const std::string_view text = bytes.substr(at, size);
    at += size;
    return text;
  }
};

}  // namespace quillon::batch
