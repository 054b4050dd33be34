/*
 * Builds one row of a Stata data file as packed bytes in a buffer that is reused from row to row.
 * The constructor fixes where each variable's bytes start, BeginRow clears the buffer, and the
 * typed setters then check a value and copy it into place, in any order. A setter that refuses a
 * value returns a ReadStat error and leaves the row's bytes as they were. Variable indexes are not
 * checked, so the caller must keep them below the number of variables.
 */
#include "io/dta_rows.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace quillon::batch {
namespace {

// Stata's system-missing value of each type; .a to .z follow it, a whole number's by one, a
// float's and a double's bits by a step of their own.
constexpr std::int8_t kMissingInt8 = 101;
// Room is left for 26 tags above each whole number's system-missing value: .z is 32741 + 26 =
// 32767 here, the type's largest.
constexpr std::int16_t kMissingInt16 = 32741;
constexpr std::int32_t kMissingInt32 = 2147483621;
// Kept as bit patterns, not as floats, so that tags can be added as integers: .a is 0x7f000000 +
// 0x800 = 0x7f000800.
constexpr std::uint32_t kMissingFloat = 0x7f000000u, kFloatTagStep = 0x800u;
constexpr std::uint64_t kMissingDouble = 0x7fe0000000000000ull, kDoubleTagStep = 1ull << 40;
// The largest of each that is not a missing value.
const float kMostFloat = std::bit_cast<float>(0x7effffffu);
const double kMostDouble = std::bit_cast<double>(0x7fdfffffffffffffull);

// A variable's bytes in the row; `width` counts for strings alone.
std::size_t SizeOf(const DtaRows::Variable& v) {
  switch (v.type) {
    case READSTAT_TYPE_INT8: return 1;
    case READSTAT_TYPE_INT16: return 2;
    case READSTAT_TYPE_INT32:
    case READSTAT_TYPE_FLOAT: return 4;
    case READSTAT_TYPE_DOUBLE:
    case READSTAT_TYPE_STRING_REF: return 8;
    case READSTAT_TYPE_STRING: break;
  }
  return v.width;
}

}  // namespace

// Offsets are running sums with no padding: an int8, a double and a string of width 5 start at 0,
// 1 and 9, in a row of 14 bytes.
DtaRows::DtaRows(const std::vector<Variable>& variables) : variables_(variables) {
  std::size_t at = 0;
  for (const Variable& v : variables_) {
    offsets_.push_back(at);
    at += SizeOf(v);
  }
  row_.assign(at, '\0');
}

// Zeros are not missing values: a number not set after this stays 0, so a missing one needs a call
// to Missing.
void DtaRows::BeginRow() { std::memset(row_.data(), 0, row_.size()); }

// In the machine's own order, as ReadStat writes them: its table takes these rows on a machine
// that stores the least significant byte first alone (kLeastByteFirst).
template <typename T>
void DtaRows::Put(std::size_t v, T value) {
  // Copies as many bytes as T has, so T must be as wide as the variable or its neighbour is
  // overwritten. memcpy also serves offsets that are not aligned for T.
  std::memcpy(row_.data() + offsets_[v], &value, sizeof value);
}

readstat_error_t DtaRows::Missing(std::size_t v) {
  switch (variables_[v].type) {
    case READSTAT_TYPE_INT8: Put(v, kMissingInt8); break;
    case READSTAT_TYPE_INT16: Put(v, kMissingInt16); break;
    case READSTAT_TYPE_INT32: Put(v, kMissingInt32); break;
    case READSTAT_TYPE_FLOAT: Put(v, kMissingFloat); break;
    case READSTAT_TYPE_DOUBLE: Put(v, kMissingDouble); break;
    case READSTAT_TYPE_STRING: std::memset(row_.data() + offsets_[v], 0, variables_[v].width); break;
    case READSTAT_TYPE_STRING_REF: return READSTAT_ERROR_STRING_REFS_NOT_SUPPORTED;
  }
  return READSTAT_OK;
}

readstat_error_t DtaRows::Tagged(std::size_t v, char tag) {
  const readstat_type_t type = variables_[v].type;
  if (tag < 'a' || tag > 'z') return READSTAT_ERROR_TAGGED_VALUE_IS_OUT_OF_RANGE;
  if (type == READSTAT_TYPE_STRING || type == READSTAT_TYPE_STRING_REF) return READSTAT_ERROR_TAGGED_VALUES_NOT_SUPPORTED;
  // 1 for .a to 26 for .z, as 0 would be the system-missing value itself.
  const int n = tag - 'a' + 1;
  switch (type) {
    // The sum is an int: without the cast, Put would write four bytes into a one-byte place.
    case READSTAT_TYPE_INT8: Put(v, static_cast<std::int8_t>(kMissingInt8 + n)); break;
    case READSTAT_TYPE_INT16: Put(v, static_cast<std::int16_t>(kMissingInt16 + n)); break;
    case READSTAT_TYPE_INT32: Put(v, static_cast<std::int32_t>(kMissingInt32 + n)); break;
    case READSTAT_TYPE_FLOAT: Put(v, kMissingFloat + static_cast<std::uint32_t>(n) * kFloatTagStep); break;
    default: Put(v, kMissingDouble + static_cast<std::uint64_t>(n) * kDoubleTagStep); break;
  }
  return READSTAT_OK;
}

readstat_error_t DtaRows::Int8(std::size_t v, std::int8_t value) {
  if (variables_[v].type != READSTAT_TYPE_INT8) return READSTAT_ERROR_VALUE_TYPE_MISMATCH;
  // 101 and above would read back as missing values.
  if (value > 100) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
  Put(v, value);
  return READSTAT_OK;
}

readstat_error_t DtaRows::Int16(std::size_t v, std::int16_t value) {
  if (variables_[v].type != READSTAT_TYPE_INT16) return READSTAT_ERROR_VALUE_TYPE_MISMATCH;
  if (value > 32740) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
  Put(v, value);
  return READSTAT_OK;
}

readstat_error_t DtaRows::Int32(std::size_t v, std::int32_t value) {
  if (variables_[v].type != READSTAT_TYPE_INT32) return READSTAT_ERROR_VALUE_TYPE_MISMATCH;
  if (value > 2147483620) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
  Put(v, value);
  return READSTAT_OK;
}

readstat_error_t DtaRows::Float(std::size_t v, float value) {
  if (variables_[v].type != READSTAT_TYPE_FLOAT) return READSTAT_ERROR_VALUE_TYPE_MISMATCH;
  // Tested before the range, since a NaN compares false with any limit and would pass it.
  if (std::isnan(value)) return Missing(v);
  if (value > kMostFloat) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
  Put(v, value);
  return READSTAT_OK;
}

readstat_error_t DtaRows::Double(std::size_t v, double value) {
  if (variables_[v].type != READSTAT_TYPE_DOUBLE) return READSTAT_ERROR_VALUE_TYPE_MISMATCH;
  if (std::isnan(value)) return Missing(v);
  if (value > kMostDouble) return READSTAT_ERROR_NUMERIC_VALUE_IS_OUT_OF_RANGE;
  Put(v, value);
  return READSTAT_OK;
}

readstat_error_t DtaRows::Text(std::size_t v, std::string_view text) {
  const Variable& variable = variables_[v];
  if (variable.type != READSTAT_TYPE_STRING) return READSTAT_ERROR_VALUE_TYPE_MISMATCH;
  // Cut before the width is checked, so bytes after a NUL never make a text too long.
  text = text.substr(0, text.find('\0'));  // a C string's bytes
  if (text.size() > variable.width) return READSTAT_ERROR_STRING_VALUE_IS_TOO_LONG;
  char* at = row_.data() + offsets_[v];
  std::memcpy(at, text.data(), text.size());
  // A text as long as the width fills it with no NUL at its end; a shorter one is padded, which
  // also clears what an earlier call left.
  std::memset(at + text.size(), 0, variable.width - text.size());
  return READSTAT_OK;
}

}  // namespace quillon::batch
