// The texts of a Stata 13 to 18 data file (formats 117 to 119), read from the file itself where
// ReadStat 1.1.8 gets them wrong:
// - a long text (strL) of format 119: ReadStat takes the cell's key, (variable, observation)
//   packed into 3 and 5 bytes, as format 118 packs it (2 and 6 bytes), finds no text under it
//   and hands on "";
// - a fixed-width text (strN): ReadStat drops its trailing blanks. Formats 118 and 119 (UTF-8)
//   are read here whole; in formats 113 to 117 (the file's code page, which ReadStat converts)
//   the blanks alone are taken from here, where the rest reads as ReadStat read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon::batch {

class StataTexts {
 public:
  // Reads the file's map, its variables' types and its table of long texts. Nothing when the
  // file is no format 117 to 119 or has no strL variable; a problem (in words that follow the
  // file's name) when its parts cannot be read.
  static std::optional<StataTexts> Load(const std::string& path, std::string& problem);

  // Whether the texts of `variable` are read here.
  bool Reads(std::size_t variable) const { return variable < widths_.size() && widths_[variable] != 0; }
  // Whether the file's texts are UTF-8 (formats 118 and 119), read here whole.
  bool Utf8() const { return release_ >= 118; }
  // Whether `variable` is a strL.
  bool IsLongText(std::size_t variable) const { return variable < widths_.size() && widths_[variable] < 0; }
  // The text in `variable` of the 0-based case `row`; false when its cell cannot be read or names
  // no long text the file holds.
  bool Text(long long row, std::size_t variable, std::string& text);

  StataTexts(StataTexts&&) noexcept;
  StataTexts& operator=(StataTexts&&) noexcept;
  ~StataTexts();

 private:
  StataTexts() = default;
  static std::optional<StataTexts> LoadOld(StataTexts s, std::string_view head, std::string& problem);
  struct Key {
    std::uint64_t v, o;
    bool operator==(const Key& k) const { return v == k.v && o == k.o; }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const { return std::hash<std::uint64_t>()(k.v * 0x9E3779B97F4A7C15ULL ^ k.o); }
  };
  int fd_ = -1;
  int release_ = 0;
  bool big_endian_ = false;
  std::uint64_t data_at_ = 0;      // the first case's first byte
  std::uint64_t row_bytes_ = 0;
  std::uint64_t rows_ = 0;
  std::vector<long long> offsets_;  // each variable's place in a case
  std::vector<int> widths_;          // a strN's width, -1 a strL, 0 a variable read by ReadStat
  long long row_read_ = -1;          // the case in row_
  std::vector<unsigned char> row_;
  std::unordered_map<Key, std::string, KeyHash> texts_;
};

}  // namespace quillon::batch
