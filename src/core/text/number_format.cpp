#include "text/number_format.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace quillon {
namespace {

char g_separator = '.';

constexpr int kSignificantDigits = 18;

std::string PadLeft(std::string text, int width) {
  if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// The magnitude of a value rounded to `decimals` places, as integer digits and fraction digits.
struct Rounded {
  std::string integer;
  std::string fraction;
  bool is_zero;
};

Rounded RoundMagnitude(long double magnitude, int decimals) {
  // d.ddddddddddddddddde±X: the first 18 significant digits, correctly rounded, locale-free.
  char buffer[128];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view text(buffer, result.ptr - buffer);
#else
  // A C++ library without floating-point to_chars (WebAssembly's): printf, which is exact too,
  // with whatever radix character the locale has skipped below.
  const int length = std::snprintf(buffer, sizeof buffer, "%.*Le", kSignificantDigits - 1, magnitude);
  const std::string_view text(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
#endif
  const auto e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());

  // Digits kept: those down to the last decimal place wanted.
  const int keep = exponent + 1 + decimals;
  std::string kept;  // the value times 10^decimals, as a whole number
  if (keep <= 0) {
    kept.assign(1, (keep == 0 && digits[0] >= '5') ? '1' : '0');
  } else if (keep >= kSignificantDigits) {
    kept = digits + std::string(keep - kSignificantDigits, '0');
  } else {
    kept = digits.substr(0, keep);
    if (digits[keep] >= '5') {
      int i = keep - 1;
      while (i >= 0 && kept[i] == '9') kept[i--] = '0';
      if (i >= 0)
        ++kept[i];
      else
        kept.insert(kept.begin(), '1');
    }
  }
  if (static_cast<int>(kept.size()) <= decimals)
    kept.insert(0, decimals + 1 - kept.size(), '0');
  Rounded r;
  r.integer = kept.substr(0, kept.size() - decimals);
  r.fraction = kept.substr(kept.size() - decimals);
  r.is_zero = kept.find_first_not_of('0') == std::string::npos;
  return r;
}

std::string NonFinite(long double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

}  // namespace

char DecimalSeparator() { return g_separator; }
void SetDecimalSeparator(char separator) { g_separator = separator; }

std::string FormatInteger(long long value, int width) {
  return PadLeft(std::to_string(value), width);
}

std::string FormatFixed(long double value, int width, int decimals, char separator) {
  if (!std::isfinite(value)) return PadLeft(NonFinite(value), width);
  const Rounded r = RoundMagnitude(std::fabs(value), decimals);
  // A value that rounds to zero is shown without a sign.
  std::string text = (std::signbit(value) && !r.is_zero) ? "-" : "";
  text += r.integer;
  if (decimals > 0) {
    text += separator;
    text += r.fraction;
  }
  return PadLeft(std::move(text), width);
}

std::string FormatPicture(long double value, char separator) {
  if (!std::isfinite(value)) return NonFinite(value);
  // Whole numbers, which statistics files hold by the million, need no decimal rounding: their
  // digits are the integer's (-0 is "0", as below).
  if (value == std::trunc(value) && std::fabs(value) < 1e15L)
    return std::to_string(static_cast<long long>(value));
  const Rounded r = RoundMagnitude(std::fabs(value), 12);
  std::string text = (std::signbit(value) && !r.is_zero) ? "-" : "";
  text += r.integer;
  const auto last = r.fraction.find_last_not_of('0');
  if (last != std::string::npos) {
    text += separator;
    text += r.fraction.substr(0, last + 1);
  }
  return text;
}

}  // namespace quillon

namespace quillon {

std::string ShortestRoundTrip(double value) {
  if (value == 0 && std::signbit(value)) return "-0.0";
  char buffer[40];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
  // A whole number (most of a statistics file's) is its integer's digits, unless the exponent
  // form is shorter (1e+06), which is left to the general conversion: the integer's digits are
  // the shortest that read back below 1e15, where doubles lie closer together than 1.
  if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
    const auto whole = static_cast<long long>(value);
    char* const end = std::to_chars(buffer, buffer + sizeof buffer, whole).ptr;
    const std::size_t digits = static_cast<std::size_t>(end - buffer) - (whole < 0 ? 1 : 0);
    std::size_t zeros = 0;
    for (long long rest = whole; rest != 0 && rest % 10 == 0; rest /= 10) ++zeros;
    const std::size_t significant = digits - zeros;
    // %e: the significant digits, a point after the first where there are more, e+XX.
    if (digits <= significant + (significant > 1 ? 1 : 0) + 4) return std::string(buffer, end);
  }
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
#else
  // A library without floating-point to_chars (WebAssembly's): the fewest significant digits
  // that read back as the same double.
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
    if (std::strtod(buffer, nullptr) == value) break;
  }
  return buffer;
#endif
}

}  // namespace quillon
