#include "text/number_reading.h"


namespace quillon {

std::optional<double> ParseNumber(std::string_view text) {
  double value = 0;
  bool negative = false;
  bool after_point = false;
  // 10^k for the k-th fractional digit, carried from digit to digit. Each step is the same
  // multiplication by ten that building it afresh would do, so the sum is bit for bit the same.
  double power = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c == '-') {
      if (i != 0) return std::nullopt;
      negative = true;
    } else if (c == '.') {
      if (after_point) return std::nullopt;
      after_point = true;
    } else if (c >= '0' && c <= '9') {
      const int d = c - '0';
      if (!after_point) {
        value = value * 10 + d;
      } else {
        power *= 10;
        value = value + d / power;
      }
    } else {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

}  // namespace quillon
