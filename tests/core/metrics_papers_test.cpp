/*
 * Checks the stages that typed input goes through on its way to a raw score: a filter on each key,
 * a limit on the length, the conversion to a number and the range check. Each stage reports to the
 * user through the platform object it is given, so a new FakePlatform per case shows exactly which
 * beeps and messages that case caused. The conversion also reports through the global
 * InputErrorFlag.
 */
#include "worksheet/metrics_papers.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace quillon {
namespace {

const std::string kLabel = "Raw score on the Voksian Scale (VOKS):";

TEST(FilterNumericKey, PassesNumberCharactersRefusesTheRest) {
  struct Case {
    char key, result;
  };
  // A comma comes out as a point, so the text has one decimal sign whichever key was used.
  // Backspace, tab and return (8, 9, 13) pass unchanged, and a refused key gives 0.
  const Case cases[] = {{'7', '7'}, {'0', '0'}, {'9', '9'}, {'.', '.'}, {',', '.'}, {'-', '-'},
                        {8, 8},     {9, 9},     {13, 13},   {'a', 0},   {'+', 0},   {'e', 0},
                        {' ', 0},   {0x16, 0},  {0x7F, 0},  {'\xE9', 0}};
  for (const Case& c : cases) {
    FakePlatform ui;
    EXPECT_EQ(FilterNumericKey(c.key, ui), c.result) << int(c.key);
    if (c.result == 0) {
      EXPECT_EQ(ui.beeps, 1);
      EXPECT_EQ(ui.Shown(), std::vector<std::string>{"warning: INPUT ERROR\r\rEnter numeric data only."});
    } else {
      EXPECT_EQ(ui.beeps, 0);
      EXPECT_TRUE(ui.shown.empty());
    }
  }
}

TEST(LimitInputLength, CutsToSixWithBeepAndWarning) {
  FakePlatform ui;
  EXPECT_EQ(LimitInputLength("1234567", ui), "123456");
  EXPECT_EQ(ui.beeps, 1);
  EXPECT_EQ(ui.Shown(), std::vector<std::string>{"warning: Maximum length of input is 6 characters."});
}

TEST(ParseNumericField, ConvertsOrWarnsToTheLetter) {
  struct Case {
    const char* text;
    bool error;
    double value;
  };
  // Blanks are dropped, so " 1 2 " reads as 12, but a minus counts only as the very first
  // character: " -5" and "5-" are errors. A lone "." or "-" reads as 0 without a warning.
  const Case cases[] = {
      {"17", false, 17},   {"12.5", false, 12.5}, {"007", false, 7},     {" 1 2 ", false, 12},
      {"-5", false, -5},   {".", false, 0},       {"-", false, 0},       {"12.7", false, 12.7},
      {"4.999", false, 4.999},
      {"5-", true, 0},     {"1.2.3", true, 0},    {" -5", true, 0},      {"1,5", true, 0},
      {"+5", true, 0},     {"1e3", true, 0},      {"abc", true, 0},
  };
  for (const Case& c : cases) {
    FakePlatform ui;
    // Starting from the opposite value makes a conversion that leaves the flag alone fail.
    InputErrorFlag = !c.error;  // every conversion sets or clears it
    const double v = ParseNumericField(c.text, kLabel, ui);
    EXPECT_EQ(InputErrorFlag, c.error) << c.text;
    if (c.error) {
      EXPECT_EQ(ui.Shown(), std::vector<std::string>{"warning: INPUT ERROR\r(  " + kLabel + "  " +
                                                     c.text + "  )\r\rEnter numeric data only."});
    } else {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
      EXPECT_TRUE(ui.shown.empty());
    }
    // Unlike the key filter and the length limit, the conversion warns without a beep.
    EXPECT_EQ(ui.beeps, 0);
  }
}

TEST(CheckRawScore, RangeFiveToTwentyFiveWithTheValueInTheMessage) {
  struct Case {
    double value;
    const char* shown;  // nullptr: in range
  };
  // Both ends belong to the range and fractions are allowed. Three decimals keep 4.999 from being
  // shown as 5.
  const Case cases[] = {{5, nullptr},  {25, nullptr},    {12.5, nullptr}, {30, "30.000"},
                        {25.01, "25.010"}, {4.999, "4.999"}, {-5, "-5.000"}, {0, "0.000"},
                        {25.5, "25.500"}, {4.9, "4.900"}};
  for (const Case& c : cases) {
    FakePlatform ui;
    EXPECT_EQ(CheckRawScore(kLabel, c.value, ui), c.shown == nullptr);
    if (c.shown) {
      EXPECT_EQ(ui.Shown(),
                std::vector<std::string>{
                    "warning: INPUT ERROR\r(  " + kLabel + "  " + c.shown +
                    "  )\rThe valid range for raw scores on the Voksian Scale (VOKS) is from  5 to 25  "});
    } else {
      EXPECT_TRUE(ui.shown.empty());
    }
  }
}

}  // namespace
}  // namespace quillon
