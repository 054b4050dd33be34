// A statistics file's cells as its writer keeps them in the scratch file of rows until the end:
// in as few bytes as read back quickly, as the rows cross the disk twice.
//
// A cell of the output's own begins with a byte:
//   0xFF          a number as its value, the 8 bytes of a double following
//   0xFB          a whole number as its value, 4 bytes of an int32 following
//   otherwise     its Field::Kind in the low two bits, its text's length above them (0 to 61),
//                 or 62 there with the length in 4 bytes following; then the text
// A kept cell of a statistics file: its tag (or 0), then a byte with 1 in the low bits where a
// number follows (8 bytes, after the length's; none where it is NaN, as every NaN is written as
// system missing) and the text's length above them as before; then the text.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace quillon::batch::spooled {

constexpr unsigned char kValue = 0xFF, kWholeValue = 0xFB;
constexpr unsigned kLongLength = 62;

// The most bytes a cell of `text_size` bytes takes.
constexpr std::size_t Bound(std::size_t text_size) { return 2 + 8 + 4 + text_size; }

// The byte of kind (or number) and length, and the length's 4 bytes where it is long.
inline char* PutHead(char* at, unsigned low, std::size_t size) {
  if (size < kLongLength) {
    *at++ = static_cast<char>(size << 2 | low);
    return at;
  }
  *at++ = static_cast<char>(kLongLength << 2 | low);
  const auto size32 = static_cast<std::uint32_t>(size);
  std::memcpy(at, &size32, 4);
  return at + 4;
}

inline char* PutBytes(char* at, std::string_view text) {
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

inline char* PutText(char* at, unsigned kind, std::string_view text) {
  return PutBytes(PutHead(at, kind, text.size()), text);
}

inline char* PutValue(char* at, double value) {
  // A whole number in four bytes; -0 keeps its sign in eight.
  if (value >= INT32_MIN && value <= INT32_MAX && value == static_cast<std::int32_t>(value) &&
      !(value == 0 && std::signbit(value))) {
    const auto whole = static_cast<std::int32_t>(value);
    *at++ = static_cast<char>(kWholeValue);
    std::memcpy(at, &whole, 4);
    return at + 4;
  }
  *at++ = static_cast<char>(kValue);
  std::memcpy(at, &value, 8);
  return at + 8;
}

// Tag, head (and length), the number where it is no NaN, the text.
inline char* PutKept(char* at, char tag, double number, std::string_view text) {
  *at++ = tag;
  const bool has_number = !std::isnan(number);
  at = PutHead(at, has_number ? 1 : 0, text.size());
  if (has_number) {
    std::memcpy(at, &number, 8);
    at += 8;
  }
  return PutBytes(at, text);
}

}  // namespace quillon::batch::spooled
