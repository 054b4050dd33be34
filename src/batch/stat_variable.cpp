/*
 * Classifies display formats by the clock their numbers count on, and converts values between
 * clocks. The format's leading letters select the clock; conversions then go through one shared
 * scale, seconds from 1 January 1960, so a clock needs one step in and one step out rather than a
 * formula for each pair.
 */
#include "batch/stat_variable.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quillon::batch {
namespace {

// Days from 14 October 1582 (SPSS's day 0) to 1 January 1960, and from 30 December 1899 (the
// Excel serial's day 0) to 1 January 1960.
constexpr double kSpssDaysTo1960 = 137775;
constexpr double kExcelDaysTo1960 = 21916;
constexpr double kDay = 86400;

// The letters a format's name begins with, in upper case ("%td" -> "TD", "DATE11" -> "DATE").
std::string FormatName(std::string_view format) {
  std::size_t at = 0;
  while (at < format.size() && (format[at] == '%' || format[at] == '-')) ++at;
  std::string name;
  // Stops at the first character that is no letter, so widths and decimals drop off. The cast
  // matters: std::isalpha is undefined for a negative char.
  for (; at < format.size() && std::isalpha(static_cast<unsigned char>(format[at])); ++at)
    name += static_cast<char>(std::toupper(static_cast<unsigned char>(format[at])));
  return name;
}

// Compares whole names, so "DATETIME" is not taken for "DATE".
bool OneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Seconds from 1 January 1960.
double ToSeconds1960(double value, StatClock clock) {
  switch (clock) {
    // Both SPSS clocks count seconds and need only the shift of origin: 11,903,760,000 (137775 *
    // 86400) becomes 0.
    case StatClock::kSpssDate:
    case StatClock::kSpssDateTime: return value - kSpssDaysTo1960 * kDay;
    case StatClock::kStataDays:
    case StatClock::kSasDays: return value * kDay;
    case StatClock::kStataMilliseconds: return value / 1000;
    case StatClock::kSasSeconds:
    case StatClock::kNone: break;
  }
  return value;
}

// The inverse of ToSeconds1960: a change to a clock's case in one must be mirrored in the other,
// or values shift on the way through OnClock.
double FromSeconds1960(double seconds, StatClock clock) {
  switch (clock) {
    case StatClock::kSpssDate:
    case StatClock::kSpssDateTime: return seconds + kSpssDaysTo1960 * kDay;
    case StatClock::kStataDays:
    case StatClock::kSasDays: return seconds / kDay;
    case StatClock::kStataMilliseconds: return seconds * 1000;
    case StatClock::kSasSeconds:
    case StatClock::kNone: break;
  }
  return seconds;
}

}  // namespace

StatClock ClockOfFormat(const std::string& format, bool spss) {
  const std::string name = FormatName(format);
  // A leading percent sign settles the format as Stata's before `spss` is looked at.
  if (!format.empty() && format[0] == '%') {
    if (name == "TD" || name == "D") return StatClock::kStataDays;
    if (name == "TC") return StatClock::kStataMilliseconds;
    return StatClock::kNone;
  }
  // The flag is needed because the packages share names: "DATE11" counts seconds in SPSS, "DATE9"
  // days in SAS.
  if (spss) {
    if (OneOf(name, {"DATE", "ADATE", "EDATE", "JDATE", "SDATE", "QYR", "MOYR", "WKYR"}))
      return StatClock::kSpssDate;
    if (OneOf(name, {"DATETIME", "YMDHMS"})) return StatClock::kSpssDateTime;
    return StatClock::kNone;
  }
  // For E, IS and B the name ends at the first digit, so the letters after it decide: "E8601DA10"
  // gives kSasDays, "E8601DT19" kSasSeconds.
  if (OneOf(name, {"DATE", "DDMMYY", "MMDDYY", "YYMMDD", "E", "IS", "B", "WEEKDATE", "WORDDATE",
                   "MONYY", "YYMON", "JULIAN", "NLDATE", "EURDFDE"}))
    return name == "E" || name == "IS" || name == "B"
               ? (format.find("DA") != std::string::npos || format.find("da") != std::string::npos
                      ? StatClock::kSasDays
                      : format.find("DT") != std::string::npos || format.find("dt") != std::string::npos
                            ? StatClock::kSasSeconds
                            : StatClock::kNone)
               : StatClock::kSasDays;
  if (OneOf(name, {"DATETIME", "DATEAMPM", "NLDATM"})) return StatClock::kSasSeconds;
  return StatClock::kNone;
}

bool ClockIsDate(StatClock clock) {
  // kSpssDate belongs here although its numbers are seconds.
  return clock == StatClock::kSpssDate || clock == StatClock::kStataDays || clock == StatClock::kSasDays;
}

double OnClock(double value, StatClock from, StatClock to) {
  // Equal clocks return the value untouched, sparing it floating-point rounding.
  return from == to ? value : FromSeconds1960(ToSeconds1960(value, from), to);
}

double ExcelSerial(double value, StatClock clock) {
  // Noon on 1 January 1960, 43200 in kSasSeconds, gives 0.5 + 21916 = 21916.5.
  return ToSeconds1960(value, clock) / kDay + kExcelDaysTo1960;
}

}  // namespace quillon::batch
