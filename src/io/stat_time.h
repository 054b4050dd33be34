// Dates and times in the three statistics packages: one table of their display formats, what
// each format's numbers count (the clock), what it shows of them, and the moves between clocks,
// ISO 8601 text and a sheet's serials.
//
// SPSS counts seconds from 14 October 1582 (dates and date-times alike) and durations in
// seconds; Stata counts days (%td), milliseconds (%tc; %tC with leap seconds), or weeks, months,
// quarters, half-years and years (%tw %tm %tq %th %ty) from 1960, and writes a display part after
// the letter (%tdDD/NN/CCYY); SAS counts days or seconds from 1 January 1960, and a time as the
// seconds from midnight.
#pragma once

#include <string>
#include <string_view>

namespace quillon::batch {

enum class StatPackage { kSpss, kStata, kSas };

// What a date or time variable's numbers count.
enum class StatClock {
  kNone,
  kSpssDate,          // seconds from 1582-10-14, shown as a day (or a coarser period)
  kSpssDateTime,      // seconds from 1582-10-14, shown with the time
  kSpssTime,          // a duration or time of day in seconds
  kStataDays,         // %td: days from 1960-01-01
  kStataMilliseconds, // %tc: milliseconds from 1960-01-01 00:00:00, no leap seconds
  kStataLeapMilliseconds,  // %tC: the same, counting the leap seconds
  kStataWeeks,        // %tw: 52 weeks a year, the 52nd to the year's end
  kStataMonths,       // %tm
  kStataQuarters,     // %tq
  kStataHalves,       // %th
  kStataYears,        // %ty: the year itself
  kSasDays,           // days from 1960-01-01
  kSasSeconds,        // seconds from 1960-01-01 00:00:00
  kSasTime,           // seconds from midnight
};

// The part of the calendar a format shows: the nearest format of another package shows the same.
enum class StatShows { kDay, kSecond, kTime, kWeek, kMonth, kQuarter, kHalf, kYear };

struct StatTime {
  StatClock clock = StatClock::kNone;
  StatShows shows = StatShows::kDay;
  int decimals = 0;  // decimals of a second the format shows
};

// What a variable in `format` counts and shows; clock kNone for every format that is no date or
// time (F8.2, %9.0g, WKDAY, a business calendar %tb).
StatTime TimeOfFormat(std::string_view format, StatPackage package);

// Days from 1960-01-01 (the shared day 0 of Stata and SAS) to a proleptic Gregorian date.
long long DaysFrom1960(long long year, int month, int day);

bool ClockIsDate(StatClock clock);      // counts days or coarser periods
bool ClockIsDateTime(StatClock clock);  // counts instants with their time of day
bool ClockIsTime(StatClock clock);      // counts durations

// A value of `from`'s clock on the clock `to`. Between kinds (a date into a date-time clock,
// a period into a day clock) the period's first instant is taken.
double OnClock(double value, StatClock from, StatClock to);

// A value as ISO 8601 text: "2025-03-12", "2024-01-02 03:04:05" (with the decimals of a second
// the value has, at most six), "03:04:05" ("27:00:00" past a day, "-00:00:05" below none),
// "2020-03" for a Stata month, "2020" for a Stata year, and the first day of a Stata week,
// quarter or half-year. Empty for a value no calendar holds (an infinity, or beyond the year
// 200,000).
std::string IsoText(double value, StatClock clock);
// The same into `out`, whose room is used again (a reader's cell).
void IsoTextInto(double value, StatClock clock, std::string& out);

// A value as a sheet's date serial (days from 1899-12-30, the time as a day's fraction), a
// duration as days.
double ExcelSerial(double value, StatClock clock);

}  // namespace quillon::batch
