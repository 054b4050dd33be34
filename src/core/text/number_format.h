// Locale-independent number formatting for everything the program shows or writes.
//
// The C library's printf rounds exact halves to even and follows LC_NUMERIC, which Qt switches to
// the user's locale; neither is acceptable for the report. These routines write right-aligned
// numbers that are never cut, round halves away from zero as judged on the value's first 18
// significant decimal digits, and use one process-wide decimal separator.
#pragma once

#include <string>

namespace quillon {

// The separator read once from the user's regional settings at start ("." until then).
char DecimalSeparator();
void SetDecimalSeparator(char separator);

// "%<width>d"
std::string FormatInteger(long long value, int width);

// "%<width>.<decimals>f", with the process-wide separator unless another is given.
std::string FormatFixed(long double value, int width, int decimals,
                        char separator = DecimalSeparator());

// The picture "0.############": at most twelve decimals, trailing zeros dropped, no separator
// when no fractional digit remains.
std::string FormatPicture(long double value, char separator = DecimalSeparator());

// The shortest text that reads back as the same double ("999", "12.5", "0.1", "1e-13"), with
// "." as the separator; a negative zero is "-0.0", for JSON readers take "-0" for the integer 0.
std::string ShortestRoundTrip(double value);

}  // namespace quillon
