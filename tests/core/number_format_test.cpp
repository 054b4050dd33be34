#include "text/number_format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

class SeparatorGuard {
 public:
  explicit SeparatorGuard(char c) : saved_(DecimalSeparator()) { SetDecimalSeparator(c); }
  ~SeparatorGuard() { SetDecimalSeparator(saved_); }

 private:
  char saved_;
};

struct FixedCase {
  long double value;
  int width;
  int decimals;
  const char* expected;
};

TEST(FormatFixed, WidthRoundingAndOverflow) {
  const FixedCase cases[] = {
      {49.388928828, 8, 0, "      49"},
      {12.5L, 8, 0, "      13"},         // halves away from zero, unlike printf
      {0.125L, 3, 2, "0.13"},             // exact half in binary too
      {-2.5L, 4, 0, "  -3"},
      {99.4244604, 8, 1, "    99.4"},
      {99.99L, 4, 1, "100.0"},            // wider than its field: pushed, never cut
      {30, 3, 3, "30.000"},
      {25.01, 3, 3, "25.010"},
      {4.999, 3, 3, "4.999"},
      {-5, 3, 3, "-5.000"},
      {0, 3, 3, "0.000"},
      {-0.0001L, 3, 3, "0.000"},          // no sign on a value shown as zero
      {2.675, 4, 2, "2.67"},              // the double 2.675 is 2.67499999999999982...
      {0.2499999999999999999L, 3, 1, "0.3"},  // judged on 18 significant digits: 0.25
      {9.96, 4, 1, "10.0"},
      {1234567.0L, 2, 1, "1234567.0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatFixed(c.value, c.width, c.decimals), c.expected)
        << "value " << static_cast<double>(c.value);
}

TEST(FormatFixed, UsesTheProcessWideSeparator) {
  SeparatorGuard comma(',');
  EXPECT_EQ(FormatFixed(45.0139L, 6, 1), "  45,0");
  EXPECT_EQ(FormatFixed(30, 3, 3), "30,000");
  EXPECT_EQ(FormatFixed(13, 8, 0), "      13");
  EXPECT_EQ(FormatPicture(0.5L), "0,5");
}

TEST(FormatInteger, RightAlignedNeverCut) {
  EXPECT_EQ(FormatInteger(12, 6), "    12");
  EXPECT_EQ(FormatInteger(-7, 3), " -7");
  EXPECT_EQ(FormatInteger(12345678, 6), "12345678");
}

TEST(FormatPicture, AtMostTwelveDecimalsTrailingZerosDropped) {
  const std::pair<long double, const char*> cases[] = {
      {0, "0"},
      {2147483647.0L, "2147483647"},
      {1, "1"},
      {0.5L, "0.5"},
      {-1.25L, "-1.25"},
      {1.0L / 3, "0.333333333333"},
      {2.0L / 3, "0.666666666667"},
      {1e-13L, "0"},
      {0.0000000000005L, "0.000000000001"},
      // Whole numbers on both sides of the short road taken below 1e15.
      {-0.0L, "0"},
      {-999.0L, "-999"},
      {999999999999999.0L, "999999999999999"},
      {1e15L, "1000000000000000"},
      {-1e15L, "-1000000000000000"},
      {123456789012345678.0L, "123456789012345678"},
  };
  for (const auto& [value, expected] : cases) EXPECT_EQ(FormatPicture(value), expected);
}

// The shortest text that reads back as the same double is std::to_chars's, whole numbers and
// others alike: whole numbers of every length, with trailing zeros (where the exponent form
// may be shorter: 1e+06, 1.2e+05 against 120000), both signs, around 1e15 and 2^53.
TEST(ShortestRoundTrip, IsWhatToCharsWrites) {
  const auto to_chars = [](double v) {
    char buffer[40];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, v).ptr);
  };
  std::vector<double> values = {0, 1, -1, 9, 10, 99999, 100000, -100000, 120000, 1200000, 123000000, 1e6, 1e14,
                                999999999999999, 1e15, 1e15 - 1, -1e15 + 1, 9007199254740992.0, 9007199254740993.0,
                                0.5, -2.25, 1e-5, 97.7974, 1e300, 4.9e-324};
  for (double p = 1; p < 1e17; p *= 10)
    for (const double m : {1.0, 2.0, 12.0, 120.0, 1001.0, 123456.0})
      for (const double sign : {1.0, -1.0}) values.push_back(sign * m * p);
  for (int v = -200000; v <= 200000; ++v) values.push_back(v);
  std::mt19937_64 random(5);
  for (int i = 0; i < 200000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 16);
    double v = std::floor(static_cast<double>(random() % 1000000000000000000ull) / std::pow(10.0, 18 - digits));
    if (random() % 3 == 0) v = std::floor(v / 1000) * 1000;  // trailing zeros
    values.push_back(random() % 2 ? v : -v);
  }
  for (const double v : values) {
    if (v == 0 && std::signbit(v)) continue;  // -0, written as a number it is: below
    EXPECT_EQ(ShortestRoundTrip(v), to_chars(v)) << v;
  }
  EXPECT_EQ(ShortestRoundTrip(-0.0), "-0.0");
}

}  // namespace
}  // namespace quillon
