// The Compute command apart from the windows: its checks in their order (age band, gender, empty
// field, not a number, range), each stopping the command before the inputs file is written, and
// the report of a case that passes.
#include "worksheet/compute_command.h"

#include <gtest/gtest.h>

#include "engine/norm_tables.h"
#include "fakes/fake_platform.h"
#include "fixtures/literal_reports.h"
#include "worksheet/metrics_papers.h"

namespace quillon {
namespace {

const std::string kLabel = "Raw score on the Voksian Scale (VOKS):";

TEST(ComputeCommand, ChecksRunInOrderAndTheFirstFailureStopsEverything) {
  struct Case {
    std::optional<AgeBand> age;
    std::optional<Gender> gender;
    const char* text;
    std::vector<std::string> shown;  // "kind: text"
  };
  const std::string not_number = "warning: INPUT ERROR\r(  " + kLabel + "  abc  )\r\rEnter numeric data only.";
  const std::string out_of_range =
      "warning: INPUT ERROR\r(  " + kLabel +
      "  30.000  )\rThe valid range for raw scores on the Voksian Scale (VOKS) is from  5 to 25  ";
  const Case cases[] = {
      // Every entry wrong: the age band is asked for first.
      {std::nullopt, std::nullopt, "abc", {"information: You must specify the individual's age group "}},
      {AgeBand::k16To34, std::nullopt, "abc", {"information: You must specify the individual's gender "}},
      {AgeBand::k16To34, Gender::kMale, "", {}},  // an empty field stops without a word
      {AgeBand::k16To34, Gender::kMale, "abc", {not_number}},
      {AgeBand::k16To34, Gender::kMale, "30", {out_of_range}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FakePlatform services;
    WorksheetEntries entries;
    entries.age_band = c.age;
    entries.gender = c.gender;
    entries.raw_score_text = c.text;
    entries.raw_score_label = kLabel;
    bool saved = false;
    NormTable.Freq[5] = 1;  // Compute clears the table before anything else
    const auto report = RunCompute(entries, true, services, [&saved] { saved = true; });
    EXPECT_FALSE(report.has_value());
    EXPECT_FALSE(saved) << "the inputs file is written only after every check passed";
    EXPECT_EQ(services.Shown(), c.shown);
    EXPECT_EQ(services.beeps, 0);
    for (long double f : NormTable.Freq) EXPECT_EQ(f, 0);
  }
}

TEST(ComputeCommand, APassingCaseSavesThenReportsOnTheLoadedCell) {
  FakePlatform services;
  WorksheetEntries entries;
  entries.age_band = AgeBand::k16To34;
  entries.gender = Gender::kFemale;
  entries.summary = true;
  entries.raw_score_text = "12.7";  // truncated to 12
  entries.raw_score_label = kLabel;
  entries.notes = {"first visit", "second line"};
  entries.notes_label = "User's Notes:";
  bool saved = false;
  const auto report = RunCompute(entries, true, services, [&saved] { saved = true; });
  ASSERT_TRUE(report.has_value());
  EXPECT_TRUE(saved);
  EXPECT_TRUE(services.shown.empty());
  EXPECT_EQ(*report, testing::kFirstReportFemale1634Score12);
  EXPECT_EQ(NormTable.CellN, 1391);  // the chosen cell stays loaded
  EXPECT_EQ(NormTable.Freq[12], 92);
}

TEST(ComputeCommand, ASaveThatFailsEndsTheCommandBeforeTheNorms) {
  FakePlatform services;
  WorksheetEntries entries;
  entries.age_band = AgeBand::k55AndAbove;
  entries.gender = Gender::kMale;
  entries.raw_score_text = "25";
  EXPECT_THROW(RunCompute(entries, true, services, [] { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  for (long double f : NormTable.Freq) EXPECT_EQ(f, 0);
}

}  // namespace
}  // namespace quillon
