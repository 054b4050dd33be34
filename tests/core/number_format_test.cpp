#include "text/number_format.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quillon
