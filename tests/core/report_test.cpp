/*
 * Composes whole reports and compares them with expected text by line, by block and by column. The
 * first test runs the full path from ScoreCase through MakeReportInputs to ComposeReport; the
 * others start from Inputs, change single fields and compose again, or call FormatResultLine
 * directly. Checks that pick a line by its index depend on the order of the blocks, so a line
 * added to the report moves those indexes.
 */
#include "engine/report.h"

#include "fakes/case_report.h"
#include "fixtures/literal_reports.h"

#include <gtest/gtest.h>

#include "engine/bayes_engines.h"
#include "engine/norm_tables.h"
#include "engine/paper_reference.h"
#include "engine/percentile_rank.h"
#include "text/number_format.h"

namespace quillon {
namespace {

const std::string kRule = " " + std::string(100, '_');

// Takes the interval as a choice index, not a percentage: 1 stands for 90%, any other value for
// 95%.
ReportInputs Inputs(int gender, int age, int score, int interval = 0) {
  return testing::CaseReportInputs(gender, age, score, interval == 1 ? 90 : 95);
}

TEST(Report, FirstAndLaterReportsEqualTheLiteralTexts) {
  ReportSettings first;
  first.summary = true;
  first.notes = {"first visit", "second line"};
  EXPECT_EQ(ComposeReport(MakeReportInputs(
                ScoreCase({Gender::kFemale, AgeBand::k16To34}, 12, IntervalLevel::k95), first)),
            testing::kFirstReportFemale1634Score12);
  ReportSettings later;
  // Marks the report as one that follows others, which puts a separator in front of it.
  later.results_empty = false;
  const std::vector<std::string> second = ComposeReport(
      MakeReportInputs(ScoreCase({Gender::kMale, AgeBand::k55AndAbove}, 25, IntervalLevel::k95), later));
  EXPECT_EQ(second, testing::kLaterReportMale55Score25);
  ASSERT_GT(second.size(), 4u);
  // The fourth line from the end is the result line: a score of 25 adds two note lines after the
  // closing rule.
  EXPECT_EQ(second[second.size() - 4].size(), 91u);  // 100.0 pushes the line one column right
}

TEST(Report, WholeReportWithNotesAndSummary) {
  ReportInputs in = Inputs(1, 1, 12);
  in.summary = 1;
  in.notes = {"a", "b", "c"};
  // Notes come before the summary, and the summary before the results. Score 12 is below 19, so
  // the closing rule ends the report. The result line is built with FormatResultLine from the same
  // inputs, which leaves its column layout to the tests further down.
  const std::vector<std::string> expected = {
      "",
      "Quillon.exe: Conversion of raw scores on the VOKS to percentile ranks (plus 95% CIs)",
      "",
      " TO REFER TO THIS PROGRAM PLEASE CITE THE FOLLOWING PAPER:",
      paper::kCitationLines[0],
      paper::kCitationLines[1],
      paper::kCitationLines[2],
      "  ",
      "  ",
      " Patient's gender is    : Male",
      " Age band for patient is: 35-54 years",
      " Interval required      : 95%",
      "  ",
      " User's Notes: a",
      "               b",
      "               c",
      " ",
      "",
      " VOKS Summary statistics for overall normative sample and subsample with same demographics as patient:",
      kRule,
      " Age Group                    N         Mean        Median         SD      Range     Reliability     ",
      kRule,
      " Overall Sample             10,990       10.74          9         5.57     5-25          0.96",
      "",
      " Males aged 35 to 54  :      1,743        9.95          8         5.15     5-25           -",
      kRule,
      "",
      "",
      "",
      " VOKS results for individual patient (percentile rank with confidence limits) :",
      kRule,
      "  Scale                          Raw Score         Percentile          (   95% CI on PR  )     ",
      "                                                    Rank (PR) ",
      kRule,
      FormatResultLine(12, in.pr, in.lower * 100, in.upper * 100),
      kRule,
  };
  EXPECT_EQ(ComposeReport(in), expected);
  for (const char* line : paper::kCitationLines) EXPECT_EQ(line[0], ' ');
}

TEST(Report, BlocksAppearOnlyWhenAsked) {
  ReportInputs in = Inputs(0, 2, 18);
  std::vector<std::string> lines = ComposeReport(in);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  // Without notes or summary, indexes 0 to 12 hold the opening line, title, citation and inputs
  // block, so the empty line is at 13 and the results start at 14.
  EXPECT_EQ(lines[13], "");  // no notes: the always-present empty line follows the inputs block
  EXPECT_EQ(lines[14].substr(0, 13), " VOKS results");
  EXPECT_EQ(lines.back(), kRule);  // 18: no high-score note

  in.results_empty = false;
  lines = ComposeReport(in);
  // These four lines push the rest down by four: the title moves from index 1 to 5 and the
  // interval line from 11 to 15.
  const std::vector<std::string> separator = {"", "", "", std::string(103, '=')};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4), separator);
  EXPECT_EQ(lines[5].substr(0, 11), "Quillon.exe");

  in.interval = 1;
  lines = ComposeReport(in);
  // The title says 95% for a 90% report too; the chosen level appears in the inputs block and in
  // the column heading.
  EXPECT_EQ(lines[5],
            "Quillon.exe: Conversion of raw scores on the VOKS to percentile ranks (plus 95% CIs)");
  EXPECT_EQ(lines[15], " Interval required      : 90%");
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  Scale                          Raw Score         Percentile          (   90% CI on PR  )     "),
            lines.end());
}

TEST(Report, HighScoreNoteFromNineteenByGender) {
  struct Case {
    int gender, score;
    const char* first;  // nullptr: no note
    const char* second;
  };
  // Scores 18 and 19 lie on either side of the limit. Gender 1 selects "he" and "his", gender 0
  // "she" and "her".
  const Case cases[] = {
      {1, 18, nullptr, nullptr},
      {1, 19,
       " The case's raw score equals or exceeds 19; this indicates that he may require special assistance to",
       " receive dental care, because of his high level of dental anxiety."},
      {0, 25,
       " The case's raw score equals or exceeds 19; this indicates that she may require special assistance to",
       " receive dental care, because of her high level of dental anxiety."},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> lines = ComposeReport(Inputs(c.gender, 0, c.score));
    if (c.first == nullptr) {
      EXPECT_EQ(lines.back(), kRule);
    } else {
      ASSERT_GE(lines.size(), 3u);
      // The note follows the closing rule directly, with no empty line between.
      EXPECT_EQ(lines[lines.size() - 3], kRule);
      EXPECT_EQ(lines[lines.size() - 2], c.first);
      EXPECT_EQ(lines.back(), c.second);
    }
  }
}

TEST(Report, ResultLineColumnsAndPatterns) {
  struct Case {
    int gender, age, score, interval;
    const char* expected;
  };
  const Case cases[] = {
      // PR 99 or less: no decimals on the PR.
      {0, 0, 12, 0, "  VOKS                             12                 49               (   45.0  to 53.8 )"},
      {0, 0, 5, 0, "  VOKS                              5                  5               (    0.2  to  9.8 )"},
      // Above 99: one decimal; the upper bound 99.99% needs five characters and pushes right.
      {1, 2, 25, 0, "  VOKS                             25                 99.4             (  98.6 to   100.0 )"},
  };
  for (const Case& c : cases) {
    // Index 19 is the result line of a first report without notes or summary: 14 lines up to the
    // empty one, then the results title, a rule, two heading lines and another rule.
    const std::string line = ComposeReport(Inputs(c.gender, c.age, c.score, c.interval)).at(19);
    EXPECT_EQ(line, c.expected);
  }
  // Columns when every value fits: s 32-37, PR 49-56 / 51-58, bounds 74-79 / 73-78 and 85-88.
  const std::string low = FormatResultLine(12, 49.3889, 45.01, 53.77);
  // substr counts from 0, so column 32 is offset 31. With a rank above 99 the rank field moves two
  // columns right (48 to 50) and the lower bound one column left (73 to 72), while the upper bound
  // stays at 84 and the line keeps its 90 characters.
  EXPECT_EQ(low.size(), 90u);
  EXPECT_EQ(low.substr(31, 6), "    12");
  EXPECT_EQ(low.substr(48, 8), "      49");
  EXPECT_EQ(low.substr(73, 6), "  45.0");
  EXPECT_EQ(low.substr(84, 4), "53.8");
  const std::string high = FormatResultLine(24, 99.2, 98.1, 99.7);
  EXPECT_EQ(high.size(), 90u);
  EXPECT_EQ(high.substr(31, 6), "    24");
  EXPECT_EQ(high.substr(50, 8), "    99.2");
  EXPECT_EQ(high.substr(72, 6), "  98.1");
  EXPECT_EQ(high.substr(84, 4), "99.7");
  EXPECT_EQ(ComposeReport(Inputs(1, 2, 25)).at(19).size(), 91u);
  // The rank here is 98.7050. It prints as 99, but the pattern is chosen by the unrounded value,
  // so the field stays at offset 48 without decimals.
  EXPECT_EQ(ComposeReport(Inputs(1, 2, 24)).at(19).substr(48, 8), "      99");
}

TEST(Report, ResultLineFollowsTheDecimalSeparator) {
  // The separator is shared by the whole process, so it is set back before the comparison; left as
  // a comma, it would change the numbers in tests that run later.
  SetDecimalSeparator(',');
  const std::string line = FormatResultLine(25, 99.4245, 98.63, 99.99);
  SetDecimalSeparator('.');
  EXPECT_EQ(line, "  VOKS                             25                 99,4             (  98,6 to   100,0 )");
}

}  // namespace
}  // namespace quillon
