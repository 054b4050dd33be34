// Stata's rows (formats 118 and 119, least significant byte first) made here as ReadStat's Stata
// writer makes them from the same values, so that parts of a file's rows can be made side by
// side: each variable at its offset in a row of fixed width, a number in its own type or one of
// Stata's missing values, a text up to its first NUL and padded with NULs. Where ReadStat would
// refuse a value, the same error comes back. Long texts (strL) are ReadStat's alone.
#pragma once

#include <readstat.h>

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::batch {

class DtaRows {
 public:
  // The rows made here are those of a machine that stores the least significant byte first.
  static constexpr bool kLeastByteFirst = std::endian::native == std::endian::little;

  // The variables' types (READSTAT_TYPE_INT8 ... READSTAT_TYPE_STRING) and a text's width.
  struct Variable {
    readstat_type_t type;
    std::size_t width;
  };
  explicit DtaRows(const std::vector<Variable>& variables);

  void BeginRow();
  readstat_error_t Missing(std::size_t v);
  readstat_error_t Tagged(std::size_t v, char tag);
  readstat_error_t Int8(std::size_t v, std::int8_t value);
  readstat_error_t Int16(std::size_t v, std::int16_t value);
  readstat_error_t Int32(std::size_t v, std::int32_t value);
  readstat_error_t Float(std::size_t v, float value);
  readstat_error_t Double(std::size_t v, double value);
  readstat_error_t Text(std::size_t v, std::string_view text);
  void EndRow(std::string& out) const { out.append(row_); }

  std::size_t row_size() const { return row_.size(); }

 private:
  template <typename T>
  void Put(std::size_t v, T value);
  std::vector<Variable> variables_;
  std::vector<std::size_t> offsets_;
  std::string row_;
};

}  // namespace quillon::batch
