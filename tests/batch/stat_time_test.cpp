// Dates and times of the three statistics packages: what each display format counts and shows,
// and each clock's values as ISO 8601 text against a table computed apart (Python's datetime,
// make_stat_time_reference.py beside it).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "io/stat_time.h"

namespace quillon::batch {
namespace {

// Reads a table of clock name, value and expected text, separated by tabs, and puts each value
// through both IsoText and IsoTextInto, which must agree with the reference and so with each
// other.
TEST(StatTime, IsoTextMatchesTheReferenceOnEveryClock) {
  const std::map<std::string, StatClock> clocks = {
      {"spss-date", StatClock::kSpssDate},        {"spss-datetime", StatClock::kSpssDateTime},
      {"spss-time", StatClock::kSpssTime},        {"stata-days", StatClock::kStataDays},
      {"stata-ms", StatClock::kStataMilliseconds}, {"stata-leap-ms", StatClock::kStataLeapMilliseconds},
      {"stata-weeks", StatClock::kStataWeeks},    {"stata-months", StatClock::kStataMonths},
      {"stata-quarters", StatClock::kStataQuarters}, {"stata-halves", StatClock::kStataHalves},
      {"stata-years", StatClock::kStataYears},    {"sas-days", StatClock::kSasDays},
      {"sas-seconds", StatClock::kSasSeconds},    {"sas-time", StatClock::kSasTime}};
  std::ifstream table(QUILLON_BATCH_TESTS "/stat_time_reference.tsv");
  ASSERT_TRUE(table);
  std::string line;
  std::getline(table, line);
  int rows = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string clock, value, iso;
    std::getline(fields, clock, '\t');
    std::getline(fields, value, '\t');
    std::getline(fields, iso, '\t');
    // at() throws on a name the map does not have, so a clock added to the reference but not here
    // fails the test instead of being skipped.
    const StatClock c = clocks.at(clock);
    EXPECT_EQ(IsoText(std::stod(value), c), iso) << clock << " " << value;
    // The string starts with other text to show that IsoTextInto replaces what it is given and
    // does not append to it.
    std::string into = "left over";
    IsoTextInto(std::stod(value), c, into);
    EXPECT_EQ(into, iso) << clock << " " << value;
    ++rows;
  }
  // Guards against a table cut short, which would otherwise pass with few or no comparisons.
  EXPECT_GT(rows, 300);
}

// Exact comparison of doubles is sound here, because these values are whole numbers well below
// 2^53. The SPSS clock counts seconds from 14 October 1582, the SAS and Stata clocks count from 1
// January 1960; the two starts lie 137775 days apart, or 11903760000 seconds.
TEST(StatTime, AValueOnOneClockIsTheSameMomentOnAnother) {
  // 2024-01-02 03:04:05 on each date-time clock, 2025-03-12 on each day clock (the issue's
  // figures), 2020-03-01 for the Stata month 2020m3 (all three worked out with Python's datetime).
  const double spss = 13923543845, stata_ms = 2019783845000, sas = 2019783845;
  // From milliseconds to seconds and then to the other start: 2019783845000 / 1000 + 11903760000 =
  // 13923543845.
  EXPECT_EQ(OnClock(spss, StatClock::kSpssDateTime, StatClock::kStataMilliseconds), stata_ms);
  EXPECT_EQ(OnClock(stata_ms, StatClock::kStataMilliseconds, StatClock::kSpssDateTime), spss);
  EXPECT_EQ(OnClock(sas, StatClock::kSasSeconds, StatClock::kSpssDateTime), spss);
  // Days become seconds after the shift: (23812 + 137775) * 86400 = 13961116800. Stata and SAS
  // days share their start, so the next line gets 23812 back.
  EXPECT_EQ(OnClock(23812, StatClock::kStataDays, StatClock::kSpssDate), 13961116800);
  EXPECT_EQ(OnClock(13961116800, StatClock::kSpssDate, StatClock::kSasDays), 23812);
  // Month 0 is January 1960, so 722 = 60 * 12 + 2 is March 2020, and a month turns into its first
  // day.
  EXPECT_EQ(OnClock(722, StatClock::kStataMonths, StatClock::kSpssDate), 13802400000);
  // Twenty days later is 21 March, still inside month 722: going to a coarser clock drops the rest
  // of the period, so this direction loses the day.
  EXPECT_EQ(OnClock(13802400000 + 86400 * 20, StatClock::kSpssDate, StatClock::kStataMonths), 722);
  // %tC counts the 27 leap seconds inserted before 2024.
  EXPECT_EQ(OnClock(stata_ms + 27000, StatClock::kStataLeapMilliseconds, StatClock::kStataMilliseconds), stata_ms);
  // The way back has to put in the same 27 seconds, 27000 milliseconds, that the line above takes
  // out.
  EXPECT_EQ(OnClock(stata_ms, StatClock::kStataMilliseconds, StatClock::kStataLeapMilliseconds), stata_ms + 27000);
  // A date cannot be read on a clock that has none.
  EXPECT_EQ(OnClock(2020, StatClock::kStataYears, StatClock::kNone), 2020);
}

// One display format and what TimeOfFormat must make of it. The package is part of the question,
// because a name such as DATE exists in both SPSS and SAS but counts seconds in one and days in
// the other.
struct FormatCase {
  const char* format;
  StatPackage package;
  StatClock clock;
  StatShows shows;
  int decimals;
};

// The clock says what the stored number counts, shows says how much of it the format displays, and
// the two vary apart: %tdCCYY counts days but shows a year, and DTDATE counts seconds but shows a
// day.
TEST(StatTime, EachPackagesFormatsAreKnownWithWhatTheyShow) {
  // Digits are read by their place. In DATETIME23.2 the 23 is a width and the 2 gives the
  // decimals, the point that ends DDMMYYS10. adds none, and the 8601 in E8601DA belongs to the
  // name. In Stata the decimals come from the letters after the point, so .sss means 3.
  const FormatCase cases[] = {
      {"%td", StatPackage::kStata, StatClock::kStataDays, StatShows::kDay, 0},
      {"%tdDD/NN/CCYY", StatPackage::kStata, StatClock::kStataDays, StatShows::kDay, 0},
      {"%tdCCYY-NN-DD", StatPackage::kStata, StatClock::kStataDays, StatShows::kDay, 0},
      {"%dD_m_Y", StatPackage::kStata, StatClock::kStataDays, StatShows::kDay, 0},
      {"%-td", StatPackage::kStata, StatClock::kStataDays, StatShows::kDay, 0},
      {"%tdMonth_CCYY", StatPackage::kStata, StatClock::kStataDays, StatShows::kMonth, 0},
      {"%tdCCYY", StatPackage::kStata, StatClock::kStataDays, StatShows::kYear, 0},
      {"%tdDayname", StatPackage::kStata, StatClock::kStataDays, StatShows::kDay, 0},
      {"%tc", StatPackage::kStata, StatClock::kStataMilliseconds, StatShows::kSecond, 0},
      {"%tcHH:MM:SS", StatPackage::kStata, StatClock::kStataMilliseconds, StatShows::kTime, 0},
      {"%tcHH:MM:SS.sss", StatPackage::kStata, StatClock::kStataMilliseconds, StatShows::kTime, 3},
      {"%tcDDmonCCYY_HH:MM", StatPackage::kStata, StatClock::kStataMilliseconds, StatShows::kSecond, 0},
      {"%tC", StatPackage::kStata, StatClock::kStataLeapMilliseconds, StatShows::kSecond, 0},
      {"%tw", StatPackage::kStata, StatClock::kStataWeeks, StatShows::kWeek, 0},
      {"%tm", StatPackage::kStata, StatClock::kStataMonths, StatShows::kMonth, 0},
      {"%tq", StatPackage::kStata, StatClock::kStataQuarters, StatShows::kQuarter, 0},
      {"%th", StatPackage::kStata, StatClock::kStataHalves, StatShows::kHalf, 0},
      {"%ty", StatPackage::kStata, StatClock::kStataYears, StatShows::kYear, 0},
      {"%tbsp500", StatPackage::kStata, StatClock::kNone, StatShows::kDay, 0},
      {"%9.0g", StatPackage::kStata, StatClock::kNone, StatShows::kDay, 0},
      {"DATE11", StatPackage::kSpss, StatClock::kSpssDate, StatShows::kDay, 0},
      {"ADATE10", StatPackage::kSpss, StatClock::kSpssDate, StatShows::kDay, 0},
      {"MOYR8", StatPackage::kSpss, StatClock::kSpssDate, StatShows::kMonth, 0},
      {"QYR8", StatPackage::kSpss, StatClock::kSpssDate, StatShows::kQuarter, 0},
      {"WKYR10", StatPackage::kSpss, StatClock::kSpssDate, StatShows::kWeek, 0},
      {"DATETIME23.2", StatPackage::kSpss, StatClock::kSpssDateTime, StatShows::kSecond, 2},
      {"TIME11.2", StatPackage::kSpss, StatClock::kSpssTime, StatShows::kTime, 2},
      {"DTIME", StatPackage::kSpss, StatClock::kSpssTime, StatShows::kTime, 0},
      {"WKDAY", StatPackage::kSpss, StatClock::kNone, StatShows::kDay, 0},
      {"MONTH", StatPackage::kSpss, StatClock::kNone, StatShows::kDay, 0},
      {"F8.2", StatPackage::kSpss, StatClock::kNone, StatShows::kDay, 0},
      {"DATE9", StatPackage::kSas, StatClock::kSasDays, StatShows::kDay, 0},
      {"YYMMDD10", StatPackage::kSas, StatClock::kSasDays, StatShows::kDay, 0},
      {"DDMMYYS10.", StatPackage::kSas, StatClock::kSasDays, StatShows::kDay, 0},
      {"MMYY", StatPackage::kSas, StatClock::kSasDays, StatShows::kMonth, 0},
      {"YEAR4", StatPackage::kSas, StatClock::kSasDays, StatShows::kYear, 0},
      {"MONNAME", StatPackage::kSas, StatClock::kSasDays, StatShows::kMonth, 0},
      {"YYQ6", StatPackage::kSas, StatClock::kSasDays, StatShows::kQuarter, 0},
      {"E8601DA", StatPackage::kSas, StatClock::kSasDays, StatShows::kDay, 0},
      {"DATETIME22.3", StatPackage::kSas, StatClock::kSasSeconds, StatShows::kSecond, 3},
      {"DTDATE", StatPackage::kSas, StatClock::kSasSeconds, StatShows::kDay, 0},
      {"E8601DT19.", StatPackage::kSas, StatClock::kSasSeconds, StatShows::kSecond, 0},
      {"TIME8", StatPackage::kSas, StatClock::kSasTime, StatShows::kTime, 0},
      {"HHMM", StatPackage::kSas, StatClock::kSasTime, StatShows::kTime, 0},
      {"BEST12", StatPackage::kSas, StatClock::kNone, StatShows::kDay, 0},
      {"$CHAR10", StatPackage::kSas, StatClock::kNone, StatShows::kDay, 0},
  };
  for (const FormatCase& c : cases) {
    const StatTime t = TimeOfFormat(c.format, c.package);
    EXPECT_EQ(t.clock, c.clock) << c.format;
    // Without a clock the number is not treated as a time, so the kDay and 0 in those rows only
    // fill the struct and are not compared.
    if (c.clock == StatClock::kNone) continue;
    EXPECT_EQ(t.shows, c.shows) << c.format;
    EXPECT_EQ(t.decimals, c.decimals) << c.format;
  }
}

}  // namespace
}  // namespace quillon::batch
