/*
 * Turns the numbers that statistics packages store for dates and times into other clocks, ISO text
 * and sheet serials. A format string is first classified into a StatTime, whose clock then tells
 * the conversions what a number counts. Moves between clocks pass through one middle scale,
 * seconds from 1960-01-01 00:00:00, so a new clock needs one way in and one way out. Text has a
 * fast integer path for whole values on the common clocks and a slower long double path for
 * fractions, periods, leap seconds and distant years. There is no shared mutable state, and a
 * format or value that cannot be converted to text or a clock gives an empty result or kNone
 * rather than an error.
 */
#include "io/stat_time.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace quillon::batch {
namespace {

constexpr long double kDay = 86400;
// Days from 14 October 1582 (SPSS's day 0) to 1 January 1960, and from 30 December 1899 (a
// sheet's day 0) to 1 January 1960.
constexpr long double kSpssDaysTo1960 = 137775;
constexpr long double kExcelDaysTo1960 = 21916;

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative arguments other than EOF, so a byte above 127 must pass
  // through unsigned char first.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// ---- The calendar (proleptic Gregorian), after H. Hinnant's days_from_civil and civil_from_days.

long long DaysFromCivil(long long y, int m, int d) {
  // January and February count as months of the year before, so a year starts in March and the
  // leap day falls at its very end, where it shifts no other month.
  y -= m <= 2;
  // An era is 400 years, 146,097 days. The y - 399 makes the division round down for negative
  // years, which keeps yoe within 0 to 399.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  // March becomes month 0 and February month 11. The fraction 153/5 follows the 31, 30, 31, 30, 31
  // day pattern: April is month 1 and (153 + 2) / 5 gives 31, the days of March before it.
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;  // days from 1970-01-01
}

// A calendar date with month from 1 and day from 1. Years run on through 0 into negative numbers,
// with no gap between 1 and -1.
struct Civil {
  long long year;
  int month, day;
};

Civil CivilFromDays(long long z) {
  // Moves day 0 from 1970-01-01 to 0000-03-01, the start of an era, undoing the last step of
  // DaysFromCivil.
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  // Takes out the leap days before dividing by 365, so that the last day of a leap cycle stays in
  // its own year. For the era's last day, 146096 - 100 + 4 - 1 is 145999, and dividing by 365
  // gives 399, not 400.
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The inverse of the 153/5 month formula: day 30 gives 152 / 153 = 0, still March, and day 31
  // gives 157 / 153 = 1, April.
  const long long mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year that DaysFromCivil took them out of.
  return {yoe + era * 400 + (m <= 2), m, d};
}

// Add this to a day count from 1960 to get one from 1970, as CivilFromDays expects; subtract it to
// go the other way.
constexpr long long kDays1970To1960 = -3653;

// Rounds towards minus infinity, where plain division rounds towards zero. Values before 1960
// depend on it: month -1 gives FloorDiv(-1, 12) = -1, so year 1959 with a remainder of 11,
// December.
long long FloorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ---- Leap seconds, for Stata's %tC: the days (from 1960) that began after an inserted second.

constexpr int kLeapDays[][3] = {
    {1972, 7, 1}, {1973, 1, 1}, {1974, 1, 1}, {1975, 1, 1}, {1976, 1, 1}, {1977, 1, 1}, {1978, 1, 1},
    {1979, 1, 1}, {1980, 1, 1}, {1981, 7, 1}, {1982, 7, 1}, {1983, 7, 1}, {1985, 7, 1}, {1988, 1, 1},
    {1990, 1, 1}, {1991, 1, 1}, {1992, 7, 1}, {1993, 7, 1}, {1994, 7, 1}, {1996, 1, 1}, {1997, 7, 1},
    {1999, 1, 1}, {2006, 1, 1}, {2009, 1, 1}, {2012, 7, 1}, {2015, 7, 1}, {2017, 1, 1}};

// Index k counts from 0, so k + 1 seconds have been inserted by the time this day starts. The
// loops that call this keep the last match, so kLeapDays must stay in ascending order.
long double LeapStart(std::size_t k) {  // the leap day's first millisecond, on the %tc clock
  return static_cast<long double>(DaysFrom1960(kLeapDays[k][0], kLeapDays[k][1], kLeapDays[k][2])) * kDay * 1000;
}

// ---- Each clock to seconds from 1960-01-01 00:00:00 (a duration: seconds), and back.

long double PeriodStartDays(long long n, StatClock clock) {
  // Gives the first day of period n, counted from 1960-01-01. Each case splits n into a year and a
  // place within it by FloorDiv, so the place is never negative.
  switch (clock) {
    case StatClock::kStataWeeks: {
      const long long year = 1960 + FloorDiv(n, 52);
      // Weeks start on 1 January whatever the weekday. Week -1 is the 52nd of 1959 and starts 357
      // days into it, on 24 December.
      return static_cast<long double>(DaysFrom1960(year, 1, 1) + 7 * (n - FloorDiv(n, 52) * 52));
    }
    case StatClock::kStataMonths:
      return static_cast<long double>(DaysFrom1960(1960 + FloorDiv(n, 12), static_cast<int>(n - FloorDiv(n, 12) * 12) + 1, 1));
    case StatClock::kStataQuarters:
      // Quarter -1 is place 3 of 1959, so month 3 * 3 + 1 = 10, October.
      return static_cast<long double>(DaysFrom1960(1960 + FloorDiv(n, 4), static_cast<int>(n - FloorDiv(n, 4) * 4) * 3 + 1, 1));
    case StatClock::kStataHalves:
      return static_cast<long double>(DaysFrom1960(1960 + FloorDiv(n, 2), static_cast<int>(n - FloorDiv(n, 2) * 2) * 6 + 1, 1));
    // Here n is the calendar year itself, not a distance from 1960.
    case StatClock::kStataYears: return static_cast<long double>(DaysFrom1960(n, 1, 1));
    default: break;
  }
  return 0;
}

// These clocks count units of uneven length, so they need the calendar where the others need only
// a factor and an offset.
bool IsPeriod(StatClock clock) {
  return clock == StatClock::kStataWeeks || clock == StatClock::kStataMonths ||
         clock == StatClock::kStataQuarters || clock == StatClock::kStataHalves ||
         clock == StatClock::kStataYears;
}

// Periods beyond any calendar's reach are not converted (their days would overflow).
constexpr long double kMaxPeriod = 1e9;

long double ToSeconds1960(double value, StatClock clock) {
  const long double v = value;
  switch (clock) {
    case StatClock::kSpssDate:
    // SPSS dates are in seconds just as its date-times are, so only the starting day differs.
    case StatClock::kSpssDateTime: return v - kSpssDaysTo1960 * kDay;
    case StatClock::kStataDays:
    case StatClock::kSasDays: return v * kDay;
    case StatClock::kStataMilliseconds: return v / 1000;
    case StatClock::kStataLeapMilliseconds: {
      long double leaps = 0;
      // On this clock leap day k starts k + 1 seconds later than on %tc. 1 July 1972 is day 4565,
      // so it starts at 394416001000 and, less one second, becomes 394416000 s. The inserted
      // second itself comes out as the first second of the new day.
      for (std::size_t k = 0; k < std::size(kLeapDays); ++k)
        if (v >= LeapStart(k) + (k + 1) * 1000.0L) leaps = static_cast<long double>(k + 1);
      return (v - leaps * 1000) / 1000;
    }
    case StatClock::kStataWeeks:
    case StatClock::kStataMonths:
    case StatClock::kStataQuarters:
    case StatClock::kStataHalves:
    case StatClock::kStataYears:
      // The cast below is defined only for numbers a long long can hold. An infinity or NaN stays
      // one here, and a huge count keeps its sign and a huge size without going through the
      // calendar.
      if (!std::isfinite(value) || std::fabs(v) > kMaxPeriod) return v * kDay * 366;
      // A fractional period falls back to the start of the period it lies in.
      return PeriodStartDays(static_cast<long long>(std::floor(v)), clock) * kDay;
    case StatClock::kSpssTime:
    case StatClock::kSasSeconds:
    case StatClock::kSasTime:
    case StatClock::kNone: break;
  }
  // Durations and SAS date-times are in seconds already.
  return v;
}

// The inverse of ToSeconds1960. On day and date clocks the time of day is kept as a fraction or as
// seconds, so noon on 2 January 1960 is 1.5 on a day clock; period clocks drop to the period that
// holds the instant.
double FromSeconds1960(long double s, StatClock clock) {
  switch (clock) {
    case StatClock::kSpssDate:
    case StatClock::kSpssDateTime: return static_cast<double>(s + kSpssDaysTo1960 * kDay);
    case StatClock::kStataDays:
    case StatClock::kSasDays: return static_cast<double>(s / kDay);
    case StatClock::kStataMilliseconds: return static_cast<double>(s * 1000);
    case StatClock::kStataLeapMilliseconds: {
      const long double ms = s * 1000;
      long double leaps = 0;
      // The seconds here have no leap seconds in them, so the comparison is with the plain start
      // of the day, without the k + 1 seconds that ToSeconds1960 adds.
      for (std::size_t k = 0; k < std::size(kLeapDays); ++k)
        if (ms >= LeapStart(k)) leaps = static_cast<long double>(k + 1);
      return static_cast<double>(ms + leaps * 1000);
    }
    case StatClock::kStataWeeks:
    case StatClock::kStataMonths:
    case StatClock::kStataQuarters:
    case StatClock::kStataHalves:
    case StatClock::kStataYears: {
      // Keeps the cast to whole days within range and away from infinities and NaN.
      if (!std::isfinite(s) || std::fabs(s) > kMaxPeriod * kDay) return static_cast<double>(s);
      const Civil c = CivilFromDays(static_cast<long long>(std::floor(s / kDay)) + kDays1970To1960);
      const long long years = c.year - 1960;
      switch (clock) {
        case StatClock::kStataWeeks: {
          const long long day_of_year = static_cast<long long>(std::floor(s / kDay)) - DaysFrom1960(c.year, 1, 1);
          // Days 364 and 365 of a year would start a 53rd week, so they join the 52nd: 31 December
          // 1960 is day 365, 365 / 7 = 52, capped at 51.
          return static_cast<double>(years * 52 + std::min<long long>(day_of_year / 7, 51));
        }
        case StatClock::kStataMonths: return static_cast<double>(years * 12 + c.month - 1);
        case StatClock::kStataQuarters: return static_cast<double>(years * 4 + (c.month - 1) / 3);
        case StatClock::kStataHalves: return static_cast<double>(years * 2 + (c.month - 1) / 6);
        default: return static_cast<double>(c.year);
      }
    }
    case StatClock::kSpssTime:
    case StatClock::kSasSeconds:
    case StatClock::kSasTime:
    case StatClock::kNone: break;
  }
  return static_cast<double>(s);
}

// ---- The formats.

bool OneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  // Matches the whole name, for families where one name begins another, such as DATE and DATETIME.
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Searching backwards from position 0 tests the start of the name alone, without scanning the
// rest.
bool StartsWithOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return name.rfind(n, 0) == 0; });
}

// A Stata display part (after %td, %tc, ...): the finest part of the calendar its codes show.
// Codes are case-sensitive; ! escapes the next character, and _ . , : - / ' are literal.
StatTime StataDisplay(std::string_view part, StatClock clock) {
  // The values index the array shown below. No code maps to kOther, which serves to size the
  // array.
  enum Part { kYearPart, kHalfPart, kQuarterPart, kMonthPart, kWeekPart, kDayPart, kTimePart, kOther };
  // The codes, the longer before the shorter that begin alike.
  static const std::pair<std::string_view, Part> kCodes[] = {
      {"DAYNAME", kDayPart}, {"Dayname", kDayPart}, {"Month", kMonthPart}, {"month", kMonthPart},
      {".sss", kTimePart}, {"a.m.", kTimePart}, {"A.M.", kTimePart}, {"Mon", kMonthPart}, {"mon", kMonthPart},
      {"Day", kDayPart}, {"day", kDayPart}, {"JJJ", kDayPart}, {"jjj", kDayPart}, {".ss", kTimePart},
      {"Da", kDayPart}, {"da", kDayPart}, {"CC", kYearPart}, {"cc", kYearPart}, {"YY", kYearPart},
      {"yy", kYearPart}, {"NN", kMonthPart}, {"nn", kMonthPart}, {"DD", kDayPart}, {"dd", kDayPart},
      {"WW", kWeekPart}, {"ww", kWeekPart}, {"HH", kTimePart}, {"Hh", kTimePart}, {"hH", kTimePart},
      {"hh", kTimePart}, {"MM", kTimePart}, {"mm", kTimePart}, {"SS", kTimePart}, {"ss", kTimePart},
      {"am", kTimePart}, {"AM", kTimePart}, {"pm", kTimePart}, {"PM", kTimePart}, {".s", kTimePart},
      {"h", kHalfPart}, {"q", kQuarterPart}};
  bool shown[kOther + 1] = {};
  int decimals = 0;
  for (std::size_t i = 0; i < part.size();) {
    // Skips the escaped character too, so an escaped letter is not read as a code. With ! as the
    // last character, i passes the end and the loop stops.
    if (part[i] == '!') {
      i += 2;
      continue;
    }
    const std::string_view rest = part.substr(i);
    std::size_t length = 1;
    // The first match wins, so the order of kCodes matters: were h before hh, an hour would be
    // read as a half-year. A character that starts no code is passed over singly.
    for (const auto& [code, what] : kCodes)
      if (rest.substr(0, code.size()) == code) {
        shown[what] = true;
        length = code.size();
        // The decimals are the letters after the dot, so .ss gives 2. With several such codes the
        // largest count stands.
        if (code[0] == '.' && code[1] == 's') decimals = std::max(decimals, static_cast<int>(code.size()) - 1);
        break;
      }
    i += length;
  }
  const bool year = shown[kYearPart], half = shown[kHalfPart], quarter = shown[kQuarterPart],
             month = shown[kMonthPart], week = shown[kWeekPart], day = shown[kDayPart], time = shown[kTimePart];
  // kDay stays when no code of a day format is known. Otherwise the finest part wins: %tdNN/CCYY
  // shows month and year and becomes kMonth, while %tdCCYY becomes kYear.
  StatTime t{clock, StatShows::kDay, decimals};
  const bool date_time = clock == StatClock::kStataMilliseconds || clock == StatClock::kStataLeapMilliseconds;
  // Date-times are told apart only as time alone or not: %tcHH:MM is kTime, while a bare %tc, or
  // one with any date code, is kSecond.
  if (date_time) t.shows = time && !(year || month || day || week || quarter || half) ? StatShows::kTime : StatShows::kSecond;
  else if (day || part.empty()) t.shows = StatShows::kDay;
  else if (week) t.shows = StatShows::kWeek;
  else if (month) t.shows = StatShows::kMonth;
  else if (quarter) t.shows = StatShows::kQuarter;
  else if (half) t.shows = StatShows::kHalf;
  else if (year) t.shows = StatShows::kYear;
  return t;
}

// An unknown format returns a default StatTime, whose clock is kNone.
StatTime StataTime(std::string_view format) {
  std::string_view f = format;
  if (f.empty() || f[0] != '%') return {};
  f.remove_prefix(1);
  // A minus after the percent sign asks for left alignment and says nothing of the value.
  if (!f.empty() && f[0] == '-') f.remove_prefix(1);
  // Stata 9 and earlier wrote a date as %d with its own display codes.
  if (!f.empty() && f[0] == 'd') return {StatClock::kStataDays, StatShows::kDay, 0};
  if (f.size() < 2 || f[0] != 't') return {};
  const std::string_view part = f.substr(2);
  switch (f[1]) {
    case 'd': return StataDisplay(part, StatClock::kStataDays);
    case 'c': return StataDisplay(part, StatClock::kStataMilliseconds);
    case 'C': return StataDisplay(part, StatClock::kStataLeapMilliseconds);
    case 'w': return {StatClock::kStataWeeks, StatShows::kWeek, 0};
    case 'm': return {StatClock::kStataMonths, StatShows::kMonth, 0};
    case 'q': return {StatClock::kStataQuarters, StatShows::kQuarter, 0};
    case 'h': return {StatClock::kStataHalves, StatShows::kHalf, 0};
    case 'y': return {StatClock::kStataYears, StatShows::kYear, 0};
    default: break;  // %tb: a business calendar, which needs the calendar's own file
  }
  return {};
}

// An SPSS or SAS format: its name (letters, and the digits inside a name such as E8601DA), its
// width and its decimals.
void SplitFormat(std::string_view format, std::string& name, int& decimals) {
  // DATETIME20.3 splits into DATETIME and 3 decimals; DATE11 into DATE and 0. Only trailing digits
  // are cut, so E8601DA10. keeps the digits inside its name and gives E8601DA.
  std::string f = Upper(format);
  std::size_t end = f.size();
  // The width and decimals: the trailing digits and one '.'.
  std::size_t dot = f.rfind('.');
  decimals = 0;
  if (dot != std::string::npos && dot + 1 < f.size() &&
      std::all_of(f.begin() + static_cast<long>(dot) + 1, f.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    decimals = std::atoi(f.c_str() + dot + 1);
  // Also true when nothing follows the dot, as in the SAS spelling DATE9., so the dot is cut there
  // too. A dot with other characters after it stays in the name, which then fails an exact match.
  if (dot != std::string::npos && std::all_of(f.begin() + static_cast<long>(dot) + 1, f.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    end = dot;
  while (end > 0 && std::isdigit(static_cast<unsigned char>(f[end - 1]))) --end;
  name = f.substr(0, end);
}

// Names are compared whole once the width is gone. Month, quarter and week formats still get the
// date clock, because their numbers remain seconds and only the display is coarser.
StatTime SpssTime(std::string_view format) {
  std::string name;
  int decimals = 0;
  SplitFormat(format, name, decimals);
  if (OneOf(name, {"DATE", "ADATE", "EDATE", "JDATE", "SDATE"})) return {StatClock::kSpssDate, StatShows::kDay, 0};
  if (name == "MOYR") return {StatClock::kSpssDate, StatShows::kMonth, 0};
  if (name == "QYR") return {StatClock::kSpssDate, StatShows::kQuarter, 0};
  if (name == "WKYR") return {StatClock::kSpssDate, StatShows::kWeek, 0};
  if (OneOf(name, {"DATETIME", "YMDHMS"})) return {StatClock::kSpssDateTime, StatShows::kSecond, decimals};
  if (OneOf(name, {"TIME", "DTIME", "MTIME"})) return {StatClock::kSpssTime, StatShows::kTime, decimals};
  return {};  // WKDAY and MONTH number a day of the week and a month: codes, not dates
}

// Names match mostly by their beginning, to take in variants with a suffix, so the order of the
// tests is part of the logic: DATETIME and DATEAMPM also begin with DATE and would otherwise be
// taken for day counts.
StatTime SasTime(std::string_view format) {
  std::string name;
  int decimals = 0;
  SplitFormat(format, name, decimals);
  // A leading $ marks a SAS character format.
  if (name.empty() || name[0] == '$') return {};
  // Date-times (seconds), before the dates: DTDATE shows a date-time's day.
  if (StartsWithOneOf(name, {"DATETIME", "DATEAMPM", "DTDATE", "DTMONYY", "DTYEAR", "DTWKDATX", "DTYYQC",
                             "E8601DT", "E8601DN", "E8601DX", "E8601DZ", "B8601DT", "B8601DN", "B8601DX",
                             "B8601DZ", "IS8601DT", "IS8601DN", "MDYAMPM", "NLDATM"}))
    return {StatClock::kSasSeconds,
            StartsWithOneOf(name, {"DTDATE", "E8601DN", "B8601DN", "IS8601DN"}) ? StatShows::kDay
            : StartsWithOneOf(name, {"DTMONYY"})                             ? StatShows::kMonth
            : StartsWithOneOf(name, {"DTYEAR"})                              ? StatShows::kYear
                                                                             : StatShows::kSecond,
            decimals};
  if (StartsWithOneOf(name, {"TIME", "TOD", "HHMM", "HOUR", "MMSS", "E8601TM", "E8601TX", "E8601TZ",
                             "E8601LZ", "B8601TM", "B8601TX", "B8601TZ", "B8601LZ", "IS8601TM", "NLTIM"}))
    return {StatClock::kSasTime, StatShows::kTime, decimals};
  // These four must come before the day formats, where the prefix NLDATE would claim them.
  if (StartsWithOneOf(name, {"NLDATEYM"})) return {StatClock::kSasDays, StatShows::kMonth, 0};
  if (StartsWithOneOf(name, {"NLDATEYQ"})) return {StatClock::kSasDays, StatShows::kQuarter, 0};
  if (StartsWithOneOf(name, {"NLDATEYR"})) return {StatClock::kSasDays, StatShows::kYear, 0};
  if (StartsWithOneOf(name, {"NLDATEYW"})) return {StatClock::kSasDays, StatShows::kWeek, 0};
  // Days before months: YYMMDD begins as YYMM does.
  if (StartsWithOneOf(name, {"DATE", "DDMMYY", "MMDDYY", "YYMMDD", "JULIAN", "JULDAY", "WEEKDATE", "WEEKDATX",
                             "WORDDATE", "WORDDATX", "DOWNAME", "WEEKDAY", "NLDATE", "E8601DA", "B8601DA",
                             "IS8601DA", "MINGUO", "NENGO", "EURDF", "XYYMMDD"}) ||
      name == "DAY")
    return {StatClock::kSasDays, StatShows::kDay, 0};
  if (StartsWithOneOf(name, {"MMYY", "YYMM", "MONYY", "YYMON", "MONNAME"}) || name == "MONTH")
    return {StatClock::kSasDays, StatShows::kMonth, 0};
  if (StartsWithOneOf(name, {"YYQ", "QTR"})) return {StatClock::kSasDays, StatShows::kQuarter, 0};
  if (name == "YEAR") return {StatClock::kSasDays, StatShows::kYear, 0};
  if (StartsWithOneOf(name, {"WEEKU", "WEEKV", "WEEKW", "YYWEEK"})) return {StatClock::kSasDays, StatShows::kWeek, 0};
  return {};
}

// The most decimals of a second a value's own precision can tell (its unit is `unit` seconds),
// at most six.
int SecondDecimals(double value, long double unit) {
  // The distance to the next double is the finest step the value can hold. An SPSS date-time near
  // 1.39e10 has steps of about 1.9e-6 s; twice that gives -log10 of about 5.4, so 5 decimals. More
  // digits would show binary rounding as if it were data.
  const double a = std::fabs(value);
  const long double ulp = static_cast<long double>(std::nextafter(a, INFINITY) - a) * unit;
  // Written as a negation so that a NaN is caught as well.
  if (!(ulp > 0)) return 6;
  return std::clamp(static_cast<int>(std::floor(-std::log10(2 * ulp))), 0, 6);
}

long double UnitSeconds(StatClock clock) {
  switch (clock) {
    case StatClock::kStataDays:
    case StatClock::kSasDays: return kDay;
    case StatClock::kStataMilliseconds:
    case StatClock::kStataLeapMilliseconds: return 0.001L;
    default: return 1;
  }
}

// "HH:MM:SS" and the decimals that are not zero, from a count of 10^-digits seconds.
void AppendTime(std::string& out, long long units, int digits, bool unbounded_hours) {
  long long scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  long long whole = units / scale;
  long long fraction = units % scale;
  char buffer[64];
  // Hours are not wrapped at 24, so a duration of 97200 s reads 27:00:00. A date-time passes in
  // less than one day.
  const long long hours = whole / 3600;
  std::snprintf(buffer, sizeof buffer, unbounded_hours ? "%02lld:%02lld:%02lld" : "%02lld:%02lld:%02lld", hours,
                whole / 60 % 60, whole % 60);
  out += buffer;
  // Whole seconds end here, so the loop that strips zeros below has a nonzero digit to stop at.
  if (fraction == 0) return;
  // Padding keeps the leading zeros: 1050 thousandths leave a fraction of 50, written .050 and cut
  // to .05.
  std::snprintf(buffer, sizeof buffer, ".%0*lld", digits, fraction);
  std::string f = buffer;
  while (f.back() == '0') f.pop_back();
  out += f;
}

constexpr long long kMaxYear = 200000;

void AppendDate(std::string& out, long long days1960) {
  const Civil c = CivilFromDays(days1960 + kDays1970To1960);
  char buffer[64];
  // The sign is written apart because %04lld would count it in the width, giving -005 rather than
  // -0005.
  std::snprintf(buffer, sizeof buffer, c.year < 0 ? "-%04lld-%02d-%02d" : "%04lld-%02d-%02d",
                c.year < 0 ? -c.year : c.year, c.month, c.day);
  out += buffer;
}

}  // namespace

// Subtracting the negative offset adds 3653, so 1970-01-01 is day 3653.
long long DaysFrom1960(long long year, int month, int day) {
  return DaysFromCivil(year, month, day) - kDays1970To1960;
}

// A percent sign decides for Stata whatever the package says; a Stata format without one is no
// date.
StatTime TimeOfFormat(std::string_view format, StatPackage package) {
  if (!format.empty() && format[0] == '%') return StataTime(format);
  switch (package) {
    case StatPackage::kSpss: return SpssTime(format);
    case StatPackage::kSas: return SasTime(format);
    case StatPackage::kStata: break;
  }
  return {};
}

// The three kinds do not overlap, and kNone belongs to none of them. kSpssDate is a date although
// it counts seconds.
bool ClockIsDate(StatClock clock) {
  return clock == StatClock::kSpssDate || clock == StatClock::kStataDays || clock == StatClock::kSasDays ||
         IsPeriod(clock);
}

bool ClockIsDateTime(StatClock clock) {
  return clock == StatClock::kSpssDateTime || clock == StatClock::kStataMilliseconds ||
         clock == StatClock::kStataLeapMilliseconds || clock == StatClock::kSasSeconds;
}

bool ClockIsTime(StatClock clock) { return clock == StatClock::kSpssTime || clock == StatClock::kSasTime; }

// An unchanged value comes back for equal clocks, for kNone on either side, for an infinity or
// NaN, and between two duration clocks, which both count seconds. Otherwise month 3 on %tm goes to
// 1 April 1960 and becomes 91 on a day clock.
double OnClock(double value, StatClock from, StatClock to) {
  if (from == to || from == StatClock::kNone || to == StatClock::kNone || !std::isfinite(value)) return value;
  if (ClockIsTime(from) && ClockIsTime(to)) return value;
  return FromSeconds1960(ToSeconds1960(value, from), to);
}

namespace {

// Needs v from 0 to 99; anything else gives characters that are not digits. It returns the place
// after the two it wrote and adds no terminator.
char* Put2(char* p, long long v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// A date "YYYY-MM-DD" (years 0 to 9999; others the slow way).
char* PutDate(char* p, long long days1960) {
  const Civil c = CivilFromDays(days1960 + kDays1970To1960);
  p = Put2(p, c.year / 100);
  p = Put2(p, c.year % 100);
  *p++ = '-';
  p = Put2(p, c.month);
  *p++ = '-';
  return Put2(p, c.day);
}

// The common case, a whole number of days or seconds on the usual clocks, without long double
// or decimals: the conversion of a million dates stays a small part of a run.
bool WholeIsoText(double value, StatClock clock, std::string& out) {
  // NaN differs from itself and so fails the first test, and infinities fail the second. The limit
  // also keeps v * 86400 below at 8.64e17, within a long long.
  if (value != std::trunc(value) || std::fabs(value) > 1e13) return false;
  const auto v = static_cast<long long>(value);
  long long seconds = 0;
  bool duration = false;
  switch (clock) {
    case StatClock::kSpssDate:
    case StatClock::kSpssDateTime: seconds = v - 137775LL * 86400; break;
    case StatClock::kStataDays:
    case StatClock::kSasDays: seconds = v * 86400; break;
    case StatClock::kStataMilliseconds:
      // Parts of a second need decimals, which are left to the slower path.
      if (v % 1000 != 0) return false;
      seconds = v / 1000;
      break;
    case StatClock::kSasSeconds: seconds = v; break;
    case StatClock::kSpssTime:
    case StatClock::kSasTime:
      seconds = v;
      duration = true;
      break;
    // Leap-second and period clocks take the slower path, as does kNone. Whenever this method
    // returns false, out is untouched.
    default: return false;
  }
  char buffer[48];
  char* p = buffer;
  if (duration) {
    if (seconds < 0) *p++ = '-';
    const long long s = seconds < 0 ? -seconds : seconds;
    // Put2 has room for two digits of hours, so 100 hours or more go the slower way.
    if (s / 3600 > 99) return false;
    p = Put2(p, s / 3600);
    *p++ = ':';
    p = Put2(p, s / 60 % 60);
    *p++ = ':';
    p = Put2(p, s % 60);
    out.assign(buffer, p);
    return true;
  }
  // Rounding down keeps the time of day positive before 1960: -1 s is day -1 and second 86399,
  // that is 1959-12-31 23:59:59.
  const long long days = FloorDiv(seconds, 86400);
  const long long in_day = seconds - days * 86400;
  // 0000-01-01 to 9999-12-31.
  if (days < DaysFrom1960(0, 1, 1) || days > DaysFrom1960(9999, 12, 31)) return false;
  p = PutDate(p, days);
  // A date clock drops the time only at midnight, so an SPSS date holding a time of day still
  // shows it. A date-time shows 00:00:00.
  if (!(ClockIsDate(clock) && in_day == 0)) {
    *p++ = ' ';
    p = Put2(p, in_day / 3600);
    *p++ = ':';
    p = Put2(p, in_day / 60 % 60);
    *p++ = ':';
    p = Put2(p, in_day % 60);
  }
  out.assign(buffer, p);
  return true;
}

}  // namespace

void IsoTextInto(double value, StatClock clock, std::string& out) {
  // The fast path assigns into out and can reuse its capacity; the other replaces out with a new
  // string, empty when the value has no text.
  if (WholeIsoText(value, clock, out)) return;
  out = IsoText(value, clock);
}

std::string IsoText(double value, StatClock clock) {
  if (!std::isfinite(value) || clock == StatClock::kNone) return {};
  std::string out;
  if (WholeIsoText(value, clock, out)) return out;
  if (IsPeriod(clock)) {
    // Limits the count of periods to 12,000,000 whatever their length, so that the cast and the
    // calendar stay in range. Years get a tighter check of their own below.
    if (std::fabs(value) > kMaxYear * 60) return {};
    const auto n = static_cast<long long>(std::floor(value));
    char buffer[64];
    if (clock == StatClock::kStataYears) {
      if (std::llabs(n) > kMaxYear) return {};
      std::snprintf(buffer, sizeof buffer, n < 0 ? "-%04lld" : "%04lld", std::llabs(n));
      return buffer;
    }
    if (clock == StatClock::kStataMonths) {
      // Month 722 is 60 years and 2 months, written 2020-03.
      const long long year = 1960 + FloorDiv(n, 12);
      std::snprintf(buffer, sizeof buffer, year < 0 ? "-%04lld-%02lld" : "%04lld-%02lld", std::llabs(year),
                    n - FloorDiv(n, 12) * 12 + 1);
      return buffer;
    }
    // Weeks, quarters and half-years are written as their first day: quarter 241 gives 2020-04-01.
    AppendDate(out, static_cast<long long>(PeriodStartDays(n, clock)));
    return out;
  }
  const long double seconds = ToSeconds1960(value, clock);
  // The limit is about 6.3e12 s, which at six decimals is 6.3e18 units and still fits a long long.
  // A larger kMaxYear or more decimals would need this worked out again.
  if (std::fabs(seconds) > kMaxYear * 366 * kDay) return {};
  const int digits = SecondDecimals(value, UnitSeconds(clock));
  long long scale = 1;
  for (int i = 0; i < digits; ++i) scale *= 10;
  // Rounding comes before the split into days, hours and minutes so that it carries: 59.9999999 s
  // becomes 00:01:00, not 00:00:60.
  const auto units = static_cast<long long>(std::llround(seconds * scale));
  if (ClockIsTime(clock)) {
    // The sign is read after rounding, so a tiny negative duration that rounds to zero gets no
    // minus.
    if (units < 0) out += '-';
    AppendTime(out, units < 0 ? -units : units, digits, true);
    return out;
  }
  const long long per_day = 86400 * scale;
  // Days are split off in whole units rather than in floating point, so the time of day stays from
  // 0 to just under one day.
  const long long days = FloorDiv(units, per_day);
  const long long in_day = units - days * per_day;
  AppendDate(out, days);
  if (ClockIsDate(clock) && in_day == 0) return out;
  out += ' ';
  AppendTime(out, in_day, digits, false);
  return out;
}

double ExcelSerial(double value, StatClock clock) {
  // A duration has no starting day, so it is only scaled: 43200 s is 0.5. Other clocks add the
  // offset, which puts 1960-01-01 at 21916.
  if (ClockIsTime(clock)) return static_cast<double>(static_cast<long double>(value) / kDay);
  return static_cast<double>(ToSeconds1960(value, clock) / kDay + kExcelDaysTo1960);
}

}  // namespace quillon::batch
