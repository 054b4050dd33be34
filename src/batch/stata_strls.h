// The long texts (strL) of a Stata 13 to 15 data file (formats 117 to 119), read from the file
// itself. ReadStat 1.1.8 takes a format-119 cell's key, (variable, observation) packed into 3
// and 5 bytes, as format 118 packs it (2 and 6 bytes), finds no text under it and hands on "".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace quillon::batch {

class StataStrls {
 public:
  // Reads the file's map, its variables' types and its table of long texts. Nothing when the
  // file is no format 117 to 119 or has no strL variable; a problem (in words that follow the
  // file's name) when its parts cannot be read.
  static std::optional<StataStrls> Load(const std::string& path, std::string& problem);

  bool IsStrl(std::size_t variable) const {
    return variable < offsets_.size() && offsets_[variable] >= 0 && strl_[variable];
  }
  // The long text in `variable` (a strL) of the 0-based case `row`; false when its cell cannot
  // be read or names no text the file holds.
  bool Text(long long row, std::size_t variable, std::string& text) const;

  StataStrls(StataStrls&&) noexcept;
  StataStrls& operator=(StataStrls&&) noexcept;
  ~StataStrls();

 private:
  StataStrls() = default;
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
  std::vector<bool> strl_;
  std::unordered_map<Key, std::string, KeyHash> texts_;
};

}  // namespace quillon::batch
