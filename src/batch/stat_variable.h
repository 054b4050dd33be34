// A variable of a statistics package's data file as far as another such file can carry it on:
// its storage, display format, value labels, user-missing declarations, measure and alignment,
// and the clock its dates and times count on. Read from SPSS, Stata and SAS files; written into
// SPSS and Stata files and workbooks by the kept columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillon::batch {

enum class StatStorage { kInt8, kInt16, kInt32, kFloat, kDouble, kText };
enum class StatMeasure { kUnknown, kNominal, kOrdinal, kScale };
enum class StatAlignment { kUnknown, kLeft, kCenter, kRight };
enum class StatPackage { kSpss, kStata, kSas };

// What a date or time variable's numbers count. SPSS counts seconds from 14 October 1582, Stata
// days (%td) or milliseconds (%tc) from 1 January 1960, SAS days or seconds from that same day.
enum class StatClock { kNone, kSpssDate, kSpssDateTime, kStataDays, kStataMilliseconds, kSasDays, kSasSeconds };

struct StatValueLabel {
  double number = 0;  // the value of a numeric variable
  std::string text;   // the value of a text variable
  char tag = 0;       // the letter of a tagged missing value (Stata's .a, SAS's .A), else 0
  std::string label;
};

// A user-missing declaration: one value (lo == hi) or a range, of numbers or of texts.
struct StatMissing {
  double lo = 0, hi = 0;
  std::string text_lo, text_hi;
};

struct StatVariable {
  StatPackage package = StatPackage::kSpss;  // whose file it came from
  std::string name;
  std::string label;  // the variable label, or empty
  StatStorage storage = StatStorage::kDouble;
  std::size_t width = 0;  // the bytes a text variable holds
  std::string format;     // as its package writes it: "F8.2", "DATE11", "%td", "%9.0g", "DATE9"
  int display_width = 0;  // 0: not given
  StatMeasure measure = StatMeasure::kUnknown;
  StatAlignment alignment = StatAlignment::kUnknown;
  StatClock clock = StatClock::kNone;
  std::vector<StatValueLabel> value_labels;
  std::vector<StatMissing> missing;
};

// The clock of a variable shown in `format`: an SPSS format when `spss`, a Stata one when it
// begins with %, a SAS one otherwise.
StatClock ClockOfFormat(const std::string& format, bool spss);

// Whether the clock counts whole days (a date) rather than a time of day.
bool ClockIsDate(StatClock clock);

// A value of `from`'s clock on the clock `to` (both dates or both date-times).
double OnClock(double value, StatClock from, StatClock to);

// A value of `clock` as an Excel date serial (days from 30 December 1899, the time as a
// fraction of a day).
double ExcelSerial(double value, StatClock clock);

}  // namespace quillon::batch
